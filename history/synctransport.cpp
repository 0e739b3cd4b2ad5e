// SPDX-License-Identifier: MIT
#include "history/synctransport.h"

#include "history/gitsupport.h"
#include "history/knownhosts.h"
#include "library/libraryfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtEndian>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

using namespace gitsupport;
using syncmerge::Cancelled;
using syncmerge::Failure;

namespace {

using Remote = Own<git_remote, git_remote_free>;

QString loginName() {
    if (const passwd* user = getpwuid(getuid()); user && user->pw_name && *user->pw_name)
        return QString::fromLocal8Bit(user->pw_name);
    const QString fromEnvironment = qEnvironmentVariable("USER");
    return fromEnvironment.isEmpty() ? QStringLiteral("quillary") : fromEnvironment;
}

// True when the private key at `path` needs a passphrase, which libssh2 cannot ask for.
bool needsPassphrase(const QByteArray& key) {
    if (key.contains("ENCRYPTED"))
        return true; // PEM: "Proc-Type: 4,ENCRYPTED"
    const QByteArray begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const qsizetype start = key.indexOf(begin);
    const qsizetype end = key.indexOf("-----END", start + 1);
    if (start < 0 || end < 0)
        return false;
    const QByteArray body =
        QByteArray::fromBase64(key.mid(start + begin.size(), end - start - begin.size()));
    // "openssh-key-v1\0", then the cipher's name as an ssh string
    const QByteArray magic("openssh-key-v1\0", 15);
    if (!body.startsWith(magic) || body.size() < magic.size() + 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(body.constData() + magic.size());
    return body.mid(magic.size() + 4, qsizetype(length)) != "none";
}

} // namespace

std::optional<SyncTransport::SshAddress> SyncTransport::sshAddress(const QString& remote) {
    const bool sshScheme = remote.startsWith(QLatin1String("ssh://"), Qt::CaseInsensitive) ||
                           remote.startsWith(QLatin1String("ssh+git://"), Qt::CaseInsensitive) ||
                           remote.startsWith(QLatin1String("git+ssh://"), Qt::CaseInsensitive);
    if (sshScheme) {
        const QUrl url(remote);
        if (!url.isValid() || url.host().isEmpty())
            return std::nullopt;
        return SshAddress{url.host(), url.port(22)};
    }
    const qsizetype colon = remote.indexOf(QLatin1Char(':'));
    const qsizetype slash = remote.indexOf(QLatin1Char('/'));
    if (remote.contains(QLatin1String("://")) || colon <= 0 || (slash >= 0 && slash < colon))
        return std::nullopt;
    QString host = remote.left(colon).section(QLatin1Char('@'), -1);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    return SshAddress{host, 22};
}

SyncTransport::SyncTransport(git_repository* repo, LibraryFs& fs, const QString& remote,
                             Hooks hooks)
    : m_repo(repo), m_fs(fs), m_remote(remote), m_url(remote.toUtf8()), m_hooks(std::move(hooks)),
      m_ssh(sshAddress(remote)) {
    // A login written into the URL is handed over only where any other would be, never sent
    // by libgit2 unasked.
    QUrl url(remote);
    if (remote.contains(QLatin1String("://")) && !url.password().isEmpty()) {
        m_secrets.append(url.password());
        m_urlLogin = LibrarySync::Login{url.userName(), url.password()};
        url.setPassword({});
        m_url = url.toEncoded();
    }
    // Over http the user name too is handed over only as part of a login.
    if (url.scheme().startsWith(QLatin1String("http"), Qt::CaseInsensitive) &&
        !url.userInfo().isEmpty()) {
        if (!m_urlLogin) // a token as the user name, as some hosts take it
            m_urlLogin = LibrarySync::Login{url.userName(), QString()};
        url.setUserInfo({});
        m_url = url.toEncoded();
    }
}

// Every connection (the fetch's, the push's) asks for a login and checks the host anew.
git_remote_callbacks SyncTransport::callbacks() {
    git_remote_callbacks made;
    git_remote_init_callbacks(&made, GIT_REMOTE_CALLBACKS_VERSION);
    made.payload = this;
    made.credentials = credentials;
    made.certificate_check = certificateCheck;
    made.transfer_progress = transferProgress;
    made.pack_progress = packProgress;
    made.push_transfer_progress = pushProgress;
    made.push_update_reference = pushUpdate;
    made.sideband_progress = sideband;
    m_freshConnection = true;
    m_lastProgress = {};
    m_progressShown = 0;
    m_bytesSeen = 0;
    return made;
}

// Told at most every tenth of a second, or every hundredth of the whole, and at the end.
void SyncTransport::report(quint64 done, quint64 total) {
    touch();
    if (!m_hooks.progress)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (done != total && now - m_lastProgress < std::chrono::milliseconds(100) &&
        (done - m_progressShown) * 100 < total)
        return;
    if (done == total && m_progressShown == done && m_lastProgress.time_since_epoch().count())
        return;
    m_lastProgress = now;
    m_progressShown = done;
    m_hooks.progress(done, total);
}

// The remote is alive while bytes move: told at most once a second.
void SyncTransport::touch() {
    const auto now = std::chrono::steady_clock::now();
    if (!m_hooks.alive || now - m_lastAlive < std::chrono::seconds(1))
        return;
    m_lastAlive = now;
    m_hooks.alive();
}

int SyncTransport::sideband(const char*, int, void* payload) {
    SyncTransport& run = *static_cast<SyncTransport*>(payload);
    run.touch();
    return run.cancelled() ? -1 : 0;
}

int SyncTransport::transferProgress(const git_indexer_progress* stats, void* payload) {
    SyncTransport& run = *static_cast<SyncTransport*>(payload);
    if (run.cancelled())
        return -1;
    if (stats->received_bytes != run.m_bytesSeen) {
        run.m_bytesSeen = stats->received_bytes;
        run.touch();
    }
    run.report(stats->received_objects, stats->total_objects);
    return 0;
}

int SyncTransport::packProgress(int, uint32_t, uint32_t, void* payload) {
    SyncTransport& run = *static_cast<SyncTransport*>(payload);
    run.touch(); // packing a large history is work, not a stall
    return run.cancelled() ? -1 : 0;
}

int SyncTransport::pushProgress(unsigned int done, unsigned int total, size_t bytes,
                                void* payload) {
    SyncTransport& run = *static_cast<SyncTransport*>(payload);
    if (run.cancelled())
        return -1;
    if (bytes != run.m_bytesSeen) {
        run.m_bytesSeen = bytes;
        run.touch();
    }
    run.report(done, total);
    return 0;
}

int SyncTransport::pushUpdate(const char*, const char* status, void* payload) {
    if (status)
        static_cast<SyncTransport*>(payload)->m_refused = QString::fromUtf8(status);
    return 0;
}

// Stops libgit2 with a cause of the program's own.
int SyncTransport::stop(const QString& cause) {
    m_stop = cause;
    git_error_set_str(GIT_ERROR_NONE, "");
    return GIT_EUSER;
}

int SyncTransport::credentials(git_credential** out, const char* url, const char* userFromUrl,
                               unsigned int allowed, void* payload) {
    SyncTransport& run = *static_cast<SyncTransport*>(payload);
    if (run.cancelled())
        return GIT_EUSER;
    const QString user = userFromUrl && *userFromUrl ? QString::fromUtf8(userFromUrl) : QString();
    if (allowed & GIT_CREDENTIAL_SSH_KEY)
        return run.sshKey(out, user.isEmpty() ? loginName() : user);
    if (allowed & GIT_CREDENTIAL_USERPASS_PLAINTEXT)
        return run.login(out, url ? QString::fromUtf8(url) : QString(), user);
    if (allowed & GIT_CREDENTIAL_USERNAME)
        return git_credential_username_new(
            out, (user.isEmpty() ? loginName() : user).toUtf8().constData());
    return run.stop(QCoreApplication::translate(
        "LibrarySync", "the remote asks for a kind of login this program does not "
                       "offer"));
}

std::vector<SyncTransport::SshKey> SyncTransport::sshKeys() {
    std::vector<SshKey> keys;
    const QByteArray agent = qgetenv("SSH_AUTH_SOCK");
    if (!agent.isEmpty() && m_fs.fileExists(QFile::decodeName(agent)))
        keys.push_back({QString(), QStringLiteral("ssh-agent")});
    const QString folder = QDir::homePath() + QStringLiteral("/.ssh/");
    for (const char* name : {"id_ed25519", "id_rsa"}) {
        const QString path = folder + name;
        if (!m_fs.fileExists(path))
            continue;
        const LibraryFs::Read read = m_fs.readFile(path, 1 << 20);
        if (!read.result.ok || read.tooLarge)
            continue;
        if (needsPassphrase(read.bytes)) {
            m_sshSkipped.append(QStringLiteral("~/.ssh/") + name);
            continue;
        }
        keys.push_back({path, QStringLiteral("~/.ssh/") + name});
    }
    return keys;
}

// The agent, then each key file, once each in the whole sync: a connection after one that
// logged in starts with the key that worked.
int SyncTransport::sshKey(git_credential** out, const QString& user) {
    if (!m_sshKeysFound) {
        m_sshKeys = sshKeys();
        m_sshKeysFound = true;
    }
    if (!m_freshConnection || m_sshKey < 0)
        ++m_sshKey;
    m_freshConnection = false;
    if (m_sshKey >= int(m_sshKeys.size())) {
        QStringList tried;
        for (const SshKey& key : m_sshKeys)
            tried.append(key.shownAs);
        QString cause =
            tried.isEmpty()
                ? QCoreApplication::translate("LibrarySync",
                                              "there is no ssh key to log in with (no ssh-agent, "
                                              "no ~/.ssh/id_ed25519 or ~/.ssh/id_rsa)")
                : QCoreApplication::translate("LibrarySync",
                                              "the server refused the ssh keys offered (%1) for "
                                              "the user \"%2\"")
                      .arg(tried.join(QLatin1String(", ")), user);
        if (!m_sshSkipped.isEmpty())
            cause += QStringLiteral("; %1 needs a passphrase: add it to ssh-agent")
                         .arg(m_sshSkipped.join(QLatin1String(", ")));
        return stop(cause);
    }
    const SshKey& key = m_sshKeys[size_t(m_sshKey)];
    const QByteArray name = user.toUtf8();
    if (key.privateKey.isEmpty())
        return git_credential_ssh_key_from_agent(out, name.constData());
    const QString publicKey = key.privateKey + QStringLiteral(".pub");
    const QByteArray publicPath =
        m_fs.fileExists(publicKey) ? QFile::encodeName(publicKey) : QByteArray();
    return git_credential_ssh_key_new(out, name.constData(),
                                      publicPath.isEmpty() ? nullptr : publicPath.constData(),
                                      QFile::encodeName(key.privateKey).constData(), "");
}

// A login asked for at most three times; the one that worked serves every connection after.
int SyncTransport::login(git_credential** out, const QString& url, const QString&) {
    // A login goes only to the host the user named: a redirect elsewhere gets none.
    const QUrl asked(url);
    const QUrl named(m_remote);
    if (asked.host().compare(named.host(), Qt::CaseInsensitive) != 0 ||
        asked.port(-1) != named.port(-1) ||
        asked.scheme().compare(named.scheme(), Qt::CaseInsensitive) != 0)
        return stop(QCoreApplication::translate(
                        "LibrarySync", "the remote sent its login request to another host (%1); "
                                       "no login was sent there")
                        .arg(asked.host()));
    if (named.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return stop(QCoreApplication::translate(
            "LibrarySync", "the remote asks for a login over plain http, which anyone on the "
                           "way could read; no login was sent: use an https address"));
    if (m_urlLogin) {
        m_login = std::exchange(m_urlLogin, std::nullopt);
        m_freshConnection = false;
        m_loginUsed = true;
        return git_credential_userpass_plaintext_new(out, m_login->user.toUtf8().constData(),
                                                     m_login->secret.toUtf8().constData());
    }
    // The URL's user name is never offered back: it may well be a token.
    const QString user;
    if (!m_freshConnection || !m_login) {
        if (m_loginsAsked >= MaxLogins)
            return stop(QCoreApplication::translate("LibrarySync", "the login was refused %1 times")
                            .arg(MaxLogins));
        if (!m_hooks.askLogin)
            return stop(QCoreApplication::translate("LibrarySync", "the remote asks for a login"));
        const int attempt = m_loginsAsked++;
        m_login = m_hooks.askLogin(user, attempt);
        if (!m_login)
            return stop(attempt == 0
                            ? QCoreApplication::translate("LibrarySync",
                                                          "the remote asks for a login, and none "
                                                          "was given")
                            : QCoreApplication::translate("LibrarySync", "the login was refused"));
        if (!m_login->secret.isEmpty())
            m_secrets.append(m_login->secret);
    }
    m_freshConnection = false;
    m_loginUsed = true;
    return git_credential_userpass_plaintext_new(out, m_login->user.toUtf8().constData(),
                                                 m_login->secret.toUtf8().constData());
}

// The connection logged in: a login the user gave is kept for next time.
void SyncTransport::connected() {
    if (m_loginUsed && m_login && !m_loginTold && m_hooks.loginWorked) {
        m_loginTold = true;
        m_hooks.loginWorked(*m_login);
    }
}

int SyncTransport::certificateCheck(git_cert* cert, int valid, const char* host, void* payload) {
    SyncTransport& run = *static_cast<SyncTransport*>(payload);
    if (cert->cert_type != GIT_CERT_HOSTKEY_LIBSSH2)
        return GIT_PASSTHROUGH; // https: libgit2's own check of the certificate stands
    if (valid)
        return 0; // libgit2 found the key in ~/.ssh/known_hosts
    return run.checkHost(*reinterpret_cast<const git_cert_hostkey*>(cert), QString::fromUtf8(host));
}

// libgit2 says only "not known": whether the host is new, to be asked about before anything
// is sent, or has another key, which fails unasked, is read here.
int SyncTransport::checkHost(const git_cert_hostkey& cert, const QString& host) {
    if (!(cert.type & GIT_CERT_SSH_RAW) || !cert.hostkey || cert.hostkey_len == 0)
        return stop(QCoreApplication::translate("LibrarySync", "the host's key could not be read"));
    const QByteArray key(cert.hostkey, qsizetype(cert.hostkey_len));
    const QString name = knownhosts::entryName(host, m_ssh ? m_ssh->port : 22);
    const QString folder = QDir::homePath() + QStringLiteral("/.ssh");
    const QString file = folder + QStringLiteral("/known_hosts");
    QByteArray known;
    if (m_fs.fileExists(file)) {
        const LibraryFs::Read read = m_fs.readFile(file, 64 << 20);
        if (!read.result.ok || read.tooLarge)
            return stop(QCoreApplication::translate("LibrarySync",
                                                    "~/.ssh/known_hosts could not be read (%1)")
                            .arg(read.tooLarge
                                     ? QCoreApplication::translate("LibrarySync", "too large")
                                     : read.result.reason));
        known = read.bytes;
    }
    switch (knownhosts::check(known, name, key)) {
    case knownhosts::Verdict::Known:
        return 0;
    case knownhosts::Verdict::Changed:
        return stop(QCoreApplication::translate(
                        "LibrarySync", "the host's key is not the one ~/.ssh/known_hosts holds "
                                       "for %1 (%2 %3): the connection may be intercepted; if the "
                                       "host was reinstalled, remove its old line from that file")
                        .arg(name, knownhosts::keyType(key), knownhosts::fingerprint(key)));
    case knownhosts::Verdict::Unknown:
        break;
    }
    if (!m_hooks.trustUnknownHost ||
        !m_hooks.trustUnknownHost(name, knownhosts::keyType(key), knownhosts::fingerprint(key)))
        return stop(QCoreApplication::translate("LibrarySync", "the host's key was not trusted"));
    if (!m_fs.folderExists(folder)) {
        const LibraryFs::Create made = m_fs.createFolder(folder);
        const LibraryFs::Result owned = made.outcome == LibraryFs::CreateOutcome::Failed
                                            ? made.result
                                            : m_fs.restrictToOwner(folder);
        if (!owned.ok)
            return stop(QStringLiteral("~/.ssh could not be made (%1)").arg(owned.reason));
    }
    // Read again: ssh may have added lines while the question was open; they stay.
    const bool isNew = !m_fs.fileExists(file);
    QByteArray now;
    if (m_fs.fileExists(file)) {
        const LibraryFs::Read read = m_fs.readFile(file, 64 << 20);
        if (read.result.ok && !read.tooLarge)
            now = read.bytes;
    }
    LibraryFs::Result written = m_fs.appendToFile(file, knownhosts::addition(now, name, key));
    if (written.ok && isNew)
        written = m_fs.restrictToOwner(file);
    if (!written.ok)
        return stop(
            QStringLiteral("~/.ssh/known_hosts could not be written (%1)").arg(written.reason));
    return 0;
}

void SyncTransport::failNet(int error) {
    if (cancelled())
        throw Cancelled{};
    throw Failure{netCause(error)};
}

// Why a fetch or a push failed, as the user can act on it.
QString SyncTransport::netCause(int error) const {
    if (!m_stop.isEmpty())
        return m_stop;
    const git_error* last = git_error_last();
    const int kind = last ? last->klass : GIT_ERROR_NONE;
    const QString said = lastError();
    const auto has = [&](const char* words) {
        return said.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    QString cause;
    if (has("failed to resolve address"))
        cause = QCoreApplication::translate(
            "LibrarySync", "the host was not found; the computer may be offline, or the "
                           "address is wrong");
    else if (has("failed to connect") || has("connection refused") || has("timed out"))
        cause = QCoreApplication::translate(
            "LibrarySync", "the host did not answer; the computer may be offline, or the "
                           "server is down");
    else if (error == GIT_EAUTH || has("authentication") || has("status code: 401") ||
             has("status code: 403"))
        cause = QCoreApplication::translate("LibrarySync", "the login was refused");
    else if (error == GIT_ECERTIFICATE || kind == GIT_ERROR_SSL)
        cause =
            QCoreApplication::translate("LibrarySync", "the server's certificate is not trusted");
    else if (has("could not find repository") || has("failed to resolve path") ||
             has("status code: 404") || has("not a git repository") ||
             has("not appear to be a git repository") || has("repository not found") ||
             has("does not exist"))
        cause =
            QCoreApplication::translate("LibrarySync", "there is no repository at that address");
    else if (has("early EOF") || has("unexpected EOF") || has("remote closed the connection"))
        cause = QCoreApplication::translate(
            "LibrarySync", "the remote closed the connection; there may be no repository "
                           "at that address");
    else if (has("unsupported URL protocol"))
        cause = QCoreApplication::translate("LibrarySync",
                                            "this program cannot reach a remote of that kind");
    return cause.isEmpty() ? said : cause + QStringLiteral(" (") + said + QLatin1Char(')');
}

// The remote's main, fetched; none when the remote has no main yet.
std::optional<git_oid> SyncTransport::fetch() {
    Remote remote;
    if (git_remote_create_anonymous(remote.out(), m_repo, m_url.constData()) < 0)
        throw Failure{lastError()};
    git_fetch_options options;
    git_fetch_options_init(&options, GIT_FETCH_OPTIONS_VERSION);
    options.callbacks = callbacks();
    options.prune = GIT_FETCH_NO_PRUNE;
    options.update_fetchhead = 0;
    options.download_tags = GIT_REMOTE_DOWNLOAD_TAGS_NONE;
    char mainSpec[] = "+refs/heads/main:refs/remotes/sync/main";
    char draftSpec[] = "+refs/quillary/drafts:refs/remotes/sync/drafts";
    char* fetched[] = {mainSpec, draftSpec};
    const git_strarray refspecs{fetched, 2};
    if (const int error = git_remote_fetch(remote.get(), &refspecs, &options, "sync: fetch");
        error < 0)
        failNet(error);
    connected();
    const git_remote_head** heads = nullptr;
    size_t count = 0;
    if (git_remote_ls(&heads, &count, remote.get()) < 0)
        throw Failure{lastError()};
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(heads[i]->name, "refs/heads/main") == 0)
            return heads[i]->oid;
    }
    // Gone there, so gone here: what main was is no reason to merge with it again.
    Reference stale;
    if (git_reference_lookup(stale.out(), m_repo, TrackedMain) == 0)
        git_reference_delete(stale.get());
    return std::nullopt;
}

// False when the remote moved on meanwhile; never forced.
bool SyncTransport::push() {
    git_oid target;
    if (git_reference_name_to_id(&target, m_repo, PushRef) < 0)
        throw Failure{lastError()};
    Remote remote;
    m_refused.clear();
    git_push_options options;
    git_push_options_init(&options, GIT_PUSH_OPTIONS_VERSION);
    options.callbacks = callbacks();
    options.pb_parallelism = 0; // as many threads as the machine has, for the deltas
    char pushSpec[] = "refs/quillary/sync-push:refs/heads/main";
    char* pushed[] = {pushSpec};
    const git_strarray refspecs{pushed, 1};
    int error = git_remote_create_anonymous(remote.out(), m_repo, m_url.constData());
    if (error == 0)
        error = git_remote_push(remote.get(), &refspecs, &options);
    const QString cause = error < 0 && error != GIT_ENONFASTFORWARD ? netCause(error) : QString();
    if (error == GIT_ENONFASTFORWARD ||
        (error == 0 && (m_refused.contains(QLatin1String("fast-forward")) ||
                        m_refused.contains(QLatin1String("fetch first")))))
        return false;
    if (error < 0) {
        if (cancelled())
            throw Cancelled{};
        throw Failure{cause};
    }
    connected();
    if (!m_refused.isEmpty())
        throw Failure{
            QCoreApplication::translate("LibrarySync", "the remote refused the update (%1)")
                .arg(m_refused)};
    Reference tracked;
    git_reference_create(tracked.out(), m_repo, TrackedMain, &target, 1, "sync: push");
    return true;
}
