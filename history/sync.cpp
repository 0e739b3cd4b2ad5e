// SPDX-License-Identifier: MIT
#include "history/sync.h"

#include "history/gitsupport.h"
#include "history/knownhosts.h"
#include "library/libraryfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QScopeGuard>
#include <QSet>
#include <QSysInfo>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

using namespace gitsupport;

const char* const LibrarySync::ActionWord = "sync";

namespace {

using Remote = Own<git_remote, git_remote_free>;

const char* const TrackedMain = "refs/remotes/sync/main";
const char* const PushRef = "refs/quillary/sync-push";
const QString HostTrailer = QStringLiteral("Quillary-Host:");
// A remote that keeps moving on is given up on after this many rounds.
constexpr int Rounds = 3;

struct Entry {
    git_oid id{};
    git_filemode_t mode = GIT_FILEMODE_BLOB;
    bool operator==(const Entry& other) const {
        return mode == other.mode && git_oid_equal(&id, &other.id);
    }
};
using Files = QMap<QByteArray, Entry>; // every blob of a tree by its path

struct Failure {
    QString cause;
};

struct Cancelled {};

int collect(const char* root, const git_tree_entry* entry, void* payload) {
    if (git_tree_entry_type(entry) == GIT_OBJECT_BLOB)
        static_cast<Files*>(payload)->insert(
            QByteArray(root) + git_tree_entry_name(entry),
            {*git_tree_entry_id(entry), git_tree_entry_filemode(entry)});
    return 0;
}

// Only snippet files and category folders are written into the library; anything else a
// remote's tree holds stays in the history alone.
bool belongsOnDisk(const QByteArray& path, const Entry& entry) {
    if (entry.mode != GIT_FILEMODE_BLOB && entry.mode != GIT_FILEMODE_BLOB_EXECUTABLE)
        return false;
    if (!path.endsWith(".code") || QString::fromUtf8(path).toUtf8() != path)
        return false; // a name the library could not show or write back
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == "." || part == ".." || part.startsWith(".git") ||
            part.contains('\\') || part.contains('\0'))
            return false;
    }
    return true;
}

QString loginName() {
    if (const passwd* user = getpwuid(getuid()); user && user->pw_name && *user->pw_name)
        return QString::fromLocal8Bit(user->pw_name);
    const QString fromEnvironment = qEnvironmentVariable("USER");
    return fromEnvironment.isEmpty() ? QStringLiteral("quillary") : fromEnvironment;
}

// A machine's name as it may stand in a file name.
QString fileSafe(QString host) {
    host.removeIf(
        [](QChar c) { return c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|()").contains(c); });
    host = host.trimmed();
    return host.size() > 40 ? host.left(40) : host;
}

// "Strings/Reverse.code" -> "Strings/Reverse (HOST).code", numbered while the name is taken.
QByteArray copyName(const QByteArray& path, const QString& host,
                    const std::function<bool(const QByteArray&)>& taken) {
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype dot = path.lastIndexOf('.');
    const qsizetype cut = dot > slash + 1 ? dot : path.size();
    const QByteArray stem = path.left(cut);
    const QByteArray ending = path.mid(cut);
    for (int n = 1;; ++n) {
        const QByteArray tag = n == 1 ? host.toUtf8() : host.toUtf8() + ' ' + QByteArray::number(n);
        const QByteArray name = stem + " (" + tag + ")" + ending;
        if (!taken(name))
            return name;
    }
}

// Where an ssh remote is, or nothing for any other kind: "ssh://[user@]host[:port]/path", or
// scp's "[user@]host:path".
struct SshAddress {
    QString host;
    int port = 22;
};

std::optional<SshAddress> sshAddress(const QString& remote) {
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

class Run {
public:
    Run(const QString& gitFolder, LibraryFs& fs, const QString& remote,
        const std::atomic<bool>& cancel, const LibrarySync& owner)
        : m_gitFolder(gitFolder), m_fs(fs), m_remote(remote), m_url(remote.toUtf8()),
          m_cancel(cancel), m_owner(owner), m_ssh(sshAddress(remote)) {
        const QString password = QUrl(remote).password();
        if (remote.contains(QLatin1String("://")) && !password.isEmpty())
            m_secrets.append(password);
    }

    // The cause as a message may show it: no secret the user gave, nor one written in the URL.
    QString scrubbed(QString cause) const {
        cause.replace(m_remote, LibrarySync::shown(m_remote));
        for (const QString& secret : m_secrets) {
            cause.replace(secret, QStringLiteral("***"));
            cause.replace(QString::fromUtf8(QUrl::toPercentEncoding(secret)),
                          QStringLiteral("***"));
        }
        return cause;
    }

    void run(SyncOutcome& outcome) {
        if (m_ssh && !(git_libgit2_features() & GIT_FEATURE_SSH))
            throw Failure{QCoreApplication::translate(
                "LibrarySync", "this program's libgit2 was built without ssh; use an "
                               "https remote")};
        if (git_repository_open_ext(m_repo.out(), QFile::encodeName(m_gitFolder).constData(),
                                    GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) < 0)
            throw Failure{lastError()};
        for (int round = 1;; ++round) {
            step(LibrarySync::Step::Fetch);
            const std::optional<git_oid> theirs = fetch();
            const std::optional<git_oid> ours = localHead();
            step(LibrarySync::Step::Merge);
            const Plan plan = bringIn(ours, theirs);
            if (plan.target && (!theirs || !git_oid_equal(&*plan.target, &*theirs))) {
                step(LibrarySync::Step::Push);
                if (!push(*plan.target, theirs)) {
                    if (round < Rounds)
                        continue;
                    throw Failure{QCoreApplication::translate(
                        "LibrarySync", "the remote kept changing while it was "
                                       "synced; try again")};
                }
            }
            // The remote holds the result now: the rest is local and is done whatever the flag.
            write(plan, ours, outcome);
            return;
        }
    }

private:
    struct Plan {
        std::optional<git_oid> target; // the commit main is to be; none when both are empty
        Files before;                  // the library's last version
        Files after;                   // the target's
        QStringList copies;
    };

    void step(LibrarySync::Step which) {
        if (m_owner.beforeStep)
            m_owner.beforeStep(which);
        if (m_cancel.load(std::memory_order_acquire))
            throw Cancelled{};
    }

    // Every connection (the fetch's, the push's) asks for a login and checks the host anew.
    git_remote_callbacks callbacks(LibrarySync::Step which) {
        git_remote_callbacks made;
        git_remote_init_callbacks(&made, GIT_REMOTE_CALLBACKS_VERSION);
        made.payload = this;
        made.credentials = credentials;
        made.certificate_check = certificateCheck;
        made.transfer_progress = transferProgress;
        made.pack_progress = packProgress;
        made.push_transfer_progress = pushProgress;
        made.push_update_reference = pushUpdate;
        m_freshConnection = true;
        m_progressStep = which;
        m_lastProgress = {};
        m_progressShown = 0;
        return made;
    }

    bool cancelled() const { return m_cancel.load(std::memory_order_acquire); }

    // Told at most every tenth of a second, or every hundredth of the whole, and at the end.
    void report(quint64 done, quint64 total) {
        if (!m_owner.progress)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (done != total && now - m_lastProgress < std::chrono::milliseconds(100) &&
            (done - m_progressShown) * 100 < total)
            return;
        if (done == total && m_progressShown == done && m_lastProgress.time_since_epoch().count())
            return;
        m_lastProgress = now;
        m_progressShown = done;
        m_owner.progress(m_progressStep, done, total);
    }

    static int transferProgress(const git_indexer_progress* stats, void* payload) {
        Run& run = *static_cast<Run*>(payload);
        if (run.cancelled())
            return -1;
        run.report(stats->received_objects, stats->total_objects);
        return 0;
    }

    static int packProgress(int, uint32_t, uint32_t, void* payload) {
        return static_cast<Run*>(payload)->cancelled() ? -1 : 0;
    }

    static int pushProgress(unsigned int done, unsigned int total, size_t, void* payload) {
        Run& run = *static_cast<Run*>(payload);
        if (run.cancelled())
            return -1;
        run.report(done, total);
        return 0;
    }

    static int pushUpdate(const char*, const char* status, void* payload) {
        if (status)
            static_cast<Run*>(payload)->m_refused = QString::fromUtf8(status);
        return 0;
    }

    // Stops libgit2 with a cause of the program's own.
    int stop(const QString& cause) {
        m_stop = cause;
        git_error_set_str(GIT_ERROR_NONE, "");
        return GIT_EUSER;
    }

    static int credentials(git_credential** out, const char*, const char* userFromUrl,
                           unsigned int allowed, void* payload) {
        Run& run = *static_cast<Run*>(payload);
        if (run.cancelled())
            return GIT_EUSER;
        const QString user =
            userFromUrl && *userFromUrl ? QString::fromUtf8(userFromUrl) : QString();
        if (allowed & GIT_CREDENTIAL_SSH_KEY)
            return run.sshKey(out, user.isEmpty() ? loginName() : user);
        if (allowed & GIT_CREDENTIAL_USERPASS_PLAINTEXT)
            return run.login(out, user);
        if (allowed & GIT_CREDENTIAL_USERNAME)
            return git_credential_username_new(
                out, (user.isEmpty() ? loginName() : user).toUtf8().constData());
        return run.stop(QCoreApplication::translate(
            "LibrarySync", "the remote asks for a kind of login this program does not "
                           "offer"));
    }

    struct SshKey {
        QString privateKey; // empty: ssh-agent
        QString shownAs;
    };

    std::vector<SshKey> sshKeys() {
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
    int sshKey(git_credential** out, const QString& user) {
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
                    ? QCoreApplication::translate(
                          "LibrarySync", "there is no ssh key to log in with (no ssh-agent, "
                                         "no ~/.ssh/id_ed25519 or ~/.ssh/id_rsa)")
                    : QCoreApplication::translate(
                          "LibrarySync", "the server refused the ssh keys offered (%1) for "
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
    int login(git_credential** out, const QString& user) {
        if (!m_freshConnection || !m_login) {
            if (m_loginsAsked >= MaxLogins)
                return stop(
                    QCoreApplication::translate("LibrarySync", "the login was refused %1 times")
                        .arg(MaxLogins));
            if (!m_owner.askLogin)
                return stop(
                    QCoreApplication::translate("LibrarySync", "the remote asks for a login"));
            const int attempt = m_loginsAsked++;
            m_login = m_owner.askLogin(LibrarySync::shown(m_remote), user, attempt);
            if (!m_login)
                return stop(
                    attempt == 0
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
    void connected() {
        if (m_loginUsed && m_login && !m_loginTold && m_owner.loginWorked) {
            m_loginTold = true;
            m_owner.loginWorked(LibrarySync::shown(m_remote), *m_login);
        }
    }

    static int certificateCheck(git_cert* cert, int valid, const char* host, void* payload) {
        Run& run = *static_cast<Run*>(payload);
        if (cert->cert_type != GIT_CERT_HOSTKEY_LIBSSH2)
            return GIT_PASSTHROUGH; // https: libgit2's own check of the certificate stands
        if (valid)
            return 0; // libgit2 found the key in ~/.ssh/known_hosts
        return run.checkHost(*reinterpret_cast<const git_cert_hostkey*>(cert),
                             QString::fromUtf8(host));
    }

    // libgit2 says only "not known": whether the host is new, to be asked about before anything
    // is sent, or has another key, which fails unasked, is read here.
    int checkHost(const git_cert_hostkey& cert, const QString& host) {
        if (!(cert.type & GIT_CERT_SSH_RAW) || !cert.hostkey || cert.hostkey_len == 0)
            return stop(
                QCoreApplication::translate("LibrarySync", "the host's key could not be read"));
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
                            "LibrarySync",
                            "the host's key is not the one ~/.ssh/known_hosts holds "
                            "for %1 (%2 %3): the connection may be intercepted; if the "
                            "host was reinstalled, remove its old line from that file")
                            .arg(name, knownhosts::keyType(key), knownhosts::fingerprint(key)));
        case knownhosts::Verdict::Unknown:
            break;
        }
        if (!m_owner.trustUnknownHost ||
            !m_owner.trustUnknownHost(name, knownhosts::keyType(key), knownhosts::fingerprint(key)))
            return stop(
                QCoreApplication::translate("LibrarySync", "the host's key was not trusted"));
        if (!m_fs.folderExists(folder)) {
            const LibraryFs::Create made = m_fs.createFolder(folder);
            const LibraryFs::Result owned = made.outcome == LibraryFs::CreateOutcome::Failed
                                                ? made.result
                                                : m_fs.restrictToOwner(folder);
            if (!owned.ok)
                return stop(QStringLiteral("~/.ssh could not be made (%1)").arg(owned.reason));
        }
        const bool isNew = !m_fs.fileExists(file);
        LibraryFs::Result written =
            m_fs.writeFileAtomically(file, knownhosts::added(known, name, key));
        if (written.ok && isNew)
            written = m_fs.restrictToOwner(file);
        if (!written.ok)
            return stop(
                QStringLiteral("~/.ssh/known_hosts could not be written (%1)").arg(written.reason));
        return 0;
    }

    [[noreturn]] void failNet(int error) {
        if (cancelled())
            throw Cancelled{};
        throw Failure{netCause(error)};
    }

    // Why a fetch or a push failed, as the user can act on it.
    QString netCause(int error) const {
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
            cause = QCoreApplication::translate("LibrarySync",
                                                "the server's certificate is not trusted");
        else if (has("could not find repository") || has("failed to resolve path") ||
                 has("status code: 404") || has("not a git repository") ||
                 has("not appear to be a git repository") || has("repository not found") ||
                 has("does not exist"))
            cause = QCoreApplication::translate("LibrarySync",
                                                "there is no repository at that address");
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
    std::optional<git_oid> fetch() {
        Remote remote;
        if (git_remote_create_anonymous(remote.out(), m_repo.get(), m_url.constData()) < 0)
            throw Failure{lastError()};
        git_fetch_options options;
        git_fetch_options_init(&options, GIT_FETCH_OPTIONS_VERSION);
        options.callbacks = callbacks(LibrarySync::Step::Fetch);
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
        if (git_reference_lookup(stale.out(), m_repo.get(), TrackedMain) == 0)
            git_reference_delete(stale.get());
        return std::nullopt;
    }

    std::optional<git_oid> localHead() {
        const int unborn = git_repository_head_unborn(m_repo.get());
        if (unborn < 0)
            throw Failure{lastError()};
        if (unborn == 1)
            return std::nullopt;
        git_oid id;
        if (git_reference_name_to_id(&id, m_repo.get(), "HEAD") < 0)
            throw Failure{lastError()};
        return id;
    }

    Files filesOf(const std::optional<git_oid>& commitId) {
        Files files;
        if (!commitId)
            return files;
        Commit commit;
        Tree tree;
        if (git_commit_lookup(commit.out(), m_repo.get(), &*commitId) < 0 ||
            git_commit_tree(tree.out(), commit.get()) < 0 ||
            git_tree_walk(tree.get(), GIT_TREEWALK_PRE, collect, &files) < 0)
            throw Failure{lastError()};
        return files;
    }

    // What the library holds at `path`: its id as a blob, or none when nothing is there.
    // A file that cannot be read counts as an edit, so it is never overwritten.
    std::optional<Entry> onDisk(const QByteArray& path, bool& unreadable) {
        unreadable = false;
        const QString full = m_fs.libraryPath() + QString::fromUtf8(path);
        if (!m_fs.fileExists(full))
            return std::nullopt;
        const LibraryFs::Read read = m_fs.readFile(full, LibraryFs::SnippetReadLimit);
        Entry entry;
        if (!read.result.ok || read.tooLarge ||
            git_odb_hash(&entry.id, read.bytes.constData(), size_t(read.bytes.size()),
                         GIT_OBJECT_BLOB) < 0) {
            unreadable = true;
            return std::nullopt;
        }
        return entry;
    }

    // Whether the library's file at `path` is still what the last version holds.
    bool unchanged(const QByteArray& path, const Files& before) {
        bool unreadable = false;
        const std::optional<Entry> disk = onDisk(path, unreadable);
        if (unreadable)
            return false;
        const auto was = before.constFind(path);
        if (was == before.cend())
            return !disk;
        return disk && git_oid_equal(&disk->id, &was->id);
    }

    // The other side's machine: its own trailer, else the host of its author's address.
    QString otherHost(const git_oid& theirs) {
        Commit commit;
        if (git_commit_lookup(commit.out(), m_repo.get(), &theirs) < 0)
            return QStringLiteral("other");
        const QStringList lines =
            QString::fromUtf8(git_commit_message(commit.get())).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (line.startsWith(HostTrailer)) {
                const QString host = fileSafe(line.mid(HostTrailer.size()));
                if (!host.isEmpty())
                    return host;
            }
        }
        const QString email = QString::fromUtf8(git_commit_author(commit.get())->email);
        const qsizetype at = email.lastIndexOf(QLatin1Char('@'));
        const QString host = at < 0 ? QString() : fileSafe(email.mid(at + 1));
        return host.isEmpty() ? QStringLiteral("other") : host;
    }

    Plan bringIn(const std::optional<git_oid>& ours, const std::optional<git_oid>& theirs) {
        Plan plan;
        plan.before = filesOf(ours);
        if (!theirs) {
            plan.target = ours;
            plan.after = plan.before;
            return plan;
        }
        if (ours && git_oid_equal(&*ours, &*theirs)) {
            plan.target = ours;
            plan.after = plan.before;
            return plan;
        }
        if (ours && git_graph_descendant_of(m_repo.get(), &*ours, &*theirs) == 1) {
            plan.target = ours; // we are ahead: the push brings the remote along
            plan.after = plan.before;
            return plan;
        }
        const Files other = filesOf(theirs);
        const bool fastForward =
            !ours || git_graph_descendant_of(m_repo.get(), &*theirs, &*ours) == 1;
        std::optional<git_oid> base;
        if (!fastForward) {
            git_oid found;
            const int error = git_merge_base(&found, m_repo.get(), &*ours, &*theirs);
            if (error == 0)
                base = found;
            else if (error != GIT_ENOTFOUND)
                throw Failure{lastError()}; // no base: unrelated histories are joined
        }
        std::vector<std::pair<QByteArray, Entry>> clashes;
        Files merged = fastForward ? other : merge(filesOf(base), plan.before, other, clashes);
        keepBoth(plan.before, merged, otherHost(*theirs), std::move(clashes), plan);
        if (fastForward && plan.copies.isEmpty()) {
            plan.target = theirs;
            plan.after = std::move(merged);
            return plan;
        }
        QStringList named = plan.copies;
        if (!fastForward) {
            for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
                const auto was = plan.before.constFind(it.key());
                if (was == plan.before.cend() || !(*was == *it))
                    named.append(QString::fromUtf8(it.key()));
            }
            for (auto it = plan.before.cbegin(); it != plan.before.cend(); ++it) {
                if (!merged.contains(it.key()))
                    named.append(QString::fromUtf8(it.key()));
            }
        }
        named.removeDuplicates();
        plan.target = commit(merged,
                             fastForward ? std::vector<git_oid>{*theirs}
                                         : std::vector<git_oid>{*ours, *theirs},
                             named, *theirs);
        plan.after = std::move(merged);
        return plan;
    }

    // Path by path: a side that changed nothing takes the other's; a change beats a deletion;
    // two different versions are both kept, the other side's beside ours under a new name.
    static Files merge(const Files& base, const Files& ours, const Files& theirs,
                       std::vector<std::pair<QByteArray, Entry>>& clashes) {
        QSet<QByteArray> paths;
        for (const Files* side : {&base, &ours, &theirs}) {
            for (auto it = side->cbegin(); it != side->cend(); ++it)
                paths.insert(it.key());
        }
        Files merged;
        for (const QByteArray& path : paths) {
            const std::optional<Entry> b = lookup(base, path);
            const std::optional<Entry> o = lookup(ours, path);
            const std::optional<Entry> t = lookup(theirs, path);
            std::optional<Entry> kept;
            if (o == t || t == b)
                kept = o;
            else if (o == b)
                kept = t;
            else if (!o || !t)
                kept = o ? o : t;
            else {
                kept = o;
                clashes.emplace_back(path, *t);
            }
            if (kept)
                merged.insert(path, *kept);
        }
        return merged;
    }

    static std::optional<Entry> lookup(const Files& files, const QByteArray& path) {
        const auto it = files.constFind(path);
        return it == files.cend() ? std::nullopt : std::optional<Entry>(*it);
    }

    // Gives the other side's version of each clash a name of its own. A file in the library
    // that differs from its last version is an edit not yet recorded: it stays as it is, and
    // what would have replaced it is kept beside it too.
    void keepBoth(const Files& before, Files& merged, const QString& host,
                  std::vector<std::pair<QByteArray, Entry>> keep, Plan& plan) {
        QSet<QByteArray> paths;
        for (const Files* side : {&before, static_cast<const Files*>(&merged)}) {
            for (auto it = side->cbegin(); it != side->cend(); ++it)
                paths.insert(it.key());
        }
        for (const QByteArray& path : paths) {
            const std::optional<Entry> was = lookup(before, path);
            const std::optional<Entry> will = lookup(merged, path);
            if (was == will || (will && !belongsOnDisk(path, *will)) ||
                (!will && !belongsOnDisk(path, *was)) || unchanged(path, before))
                continue;
            bool unreadable = false;
            const std::optional<Entry> disk = onDisk(path, unreadable);
            if (!unreadable && disk && will && git_oid_equal(&disk->id, &will->id))
                continue; // the edit is what arrives
            if (will)
                keep.emplace_back(path, *will);
        }
        std::sort(keep.begin(), keep.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [path, entry] : keep) {
            const QByteArray name = copyName(path, host, [&](const QByteArray& candidate) {
                return merged.contains(candidate) ||
                       m_fs.fileExists(m_fs.libraryPath() + QString::fromUtf8(candidate));
            });
            merged.insert(name, entry);
            plan.copies.append(QString::fromUtf8(name));
        }
    }

    git_oid commit(const Files& files, const std::vector<git_oid>& parentIds,
                   const QStringList& paths, const git_oid& theirs) {
        Tree start;
        Commit theirCommit;
        if (git_commit_lookup(theirCommit.out(), m_repo.get(), &theirs) < 0 ||
            git_commit_tree(start.out(), theirCommit.get()) < 0)
            throw Failure{lastError()};
        const Files startFiles = filesOf(theirs);
        std::vector<git_tree_update> updates;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const auto there = startFiles.constFind(it.key());
            if (there == startFiles.cend() || !(*there == *it))
                updates.push_back({GIT_TREE_UPDATE_UPSERT, it->id, it->mode, it.key().constData()});
        }
        for (auto it = startFiles.cbegin(); it != startFiles.cend(); ++it) {
            if (!files.contains(it.key()))
                updates.push_back(
                    {GIT_TREE_UPDATE_REMOVE, {}, GIT_FILEMODE_BLOB, it.key().constData()});
        }
        git_oid treeId;
        Tree tree;
        if (git_tree_create_updated(&treeId, m_repo.get(), start.get(), updates.size(),
                                    updates.data()) < 0 ||
            git_tree_lookup(tree.out(), m_repo.get(), &treeId) < 0)
            throw Failure{lastError()};

        std::vector<Commit> parents(parentIds.size());
        std::vector<const git_commit*> raw;
        for (size_t i = 0; i < parentIds.size(); ++i) {
            if (git_commit_lookup(parents[i].out(), m_repo.get(), &parentIds[i]) < 0)
                throw Failure{lastError()};
            raw.push_back(parents[i].get());
        }
        QByteArray text = "Sync\n\nQuillary-Action: " + QByteArray(LibrarySync::ActionWord) +
                          "\nQuillary-Host: " + LibrarySync::hostName().toUtf8() + "\n";
        for (const QString& path : paths) {
            if (!path.contains(QLatin1Char('\n'))) // a trailer is one line
                text += "Quillary-Path: " + path.toUtf8() + "\n";
        }
        Signature author;
        if (git_signature_default(author.out(), m_repo.get()) < 0) {
            const QString name = loginName();
            if (git_signature_now(
                    author.out(), name.toUtf8().constData(),
                    (name + QLatin1Char('@') + LibrarySync::hostName()).toUtf8().constData()) < 0)
                throw Failure{lastError()};
        }
        git_oid made;
        if (git_commit_create(&made, m_repo.get(), nullptr, author.get(), author.get(), nullptr,
                              text.constData(), tree.get(), raw.size(), raw.data()) < 0)
            throw Failure{lastError()};
        return made;
    }

    // The repository a folder or file:// remote names, when it is a bare one.
    std::optional<QString> localBare() const {
        QString path = m_remote;
        if (path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
            path = QUrl(path).toLocalFile();
        else if (path.contains(QLatin1String("://")) || m_ssh)
            return std::nullopt;
        Repository remote;
        if (path.isEmpty() ||
            git_repository_open_ext(remote.out(), QFile::encodeName(path).constData(),
                                    GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) < 0 ||
            !git_repository_is_bare(remote.get())) {
            git_error_clear();
            return std::nullopt;
        }
        return path;
    }

    static int packBuilt(int, uint32_t, uint32_t, void* payload) {
        return static_cast<Run*>(payload)->cancelled() ? -1 : 0;
    }

    // A bare repository on this machine is given the pack in one piece: libgit2's own local push
    // hands its indexer one object at a time, and the indexer unmaps the whole pack after each,
    // which made a first push of a large history ten times slower than git's.
    // The branch moves only from what the fetch saw, so a remote that moved on is never lost.
    bool pushLocally(const QString& path, const git_oid& target,
                     const std::optional<git_oid>& theirs) {
        Repository remote;
        Odb odb;
        Revwalk walk;
        Packbuilder builder;
        if (git_repository_open_ext(remote.out(), QFile::encodeName(path).constData(),
                                    GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) < 0 ||
            git_repository_odb(odb.out(), remote.get()) < 0 ||
            git_revwalk_new(walk.out(), m_repo.get()) < 0 ||
            git_revwalk_push(walk.get(), &target) < 0 ||
            (theirs && git_revwalk_hide(walk.get(), &*theirs) < 0) ||
            git_packbuilder_new(builder.out(), m_repo.get()) < 0 ||
            git_packbuilder_set_callbacks(builder.get(), packBuilt, this) < 0 ||
            git_packbuilder_insert_walk(builder.get(), walk.get()) < 0)
            failLocal();
        git_packbuilder_set_threads(builder.get(), 0); // as many as the machine has
        git_buf pack = GIT_BUF_INIT;
        const auto freePack = qScopeGuard([&pack] { git_buf_dispose(&pack); });
        if (git_packbuilder_write_buf(&pack, builder.get()) < 0)
            failLocal();
        git_odb_writepack* writer = nullptr;
        if (git_odb_write_pack(&writer, odb.get(), transferProgress, this) < 0)
            failLocal();
        const auto freeWriter = qScopeGuard([writer] { writer->free(writer); });
        git_indexer_progress stats{};
        if (writer->append(writer, pack.ptr, pack.size, &stats) < 0 ||
            writer->commit(writer, &stats) < 0)
            failLocal();
        Reference moved;
        const char* const branch = "refs/heads/main";
        const int error =
            theirs ? git_reference_create_matching(moved.out(), remote.get(), branch, &target, 1,
                                                   &*theirs, "push")
                   : git_reference_create(moved.out(), remote.get(), branch, &target, 0, "push");
        if (error == GIT_EMODIFIED || error == GIT_EEXISTS)
            return false;
        if (error < 0)
            failLocal();
        Reference tracked;
        git_reference_create(tracked.out(), m_repo.get(), TrackedMain, &target, 1, "sync: push");
        return true;
    }

    [[noreturn]] void failLocal() {
        if (cancelled())
            throw Cancelled{};
        throw Failure{lastError()};
    }

    // False when the remote moved on meanwhile; never forced.
    bool push(const git_oid& target, const std::optional<git_oid>& theirs) {
        if (const std::optional<QString> bare = localBare()) {
            m_progressStep = LibrarySync::Step::Push;
            m_lastProgress = {};
            m_progressShown = 0;
            return pushLocally(*bare, target, theirs);
        }
        Reference temporary;
        if (git_reference_create(temporary.out(), m_repo.get(), PushRef, &target, 1, "sync: push") <
            0)
            throw Failure{lastError()};
        Remote remote;
        m_refused.clear();
        git_push_options options;
        git_push_options_init(&options, GIT_PUSH_OPTIONS_VERSION);
        options.callbacks = callbacks(LibrarySync::Step::Push);
        options.pb_parallelism = 0; // as many threads as the machine has, for the deltas
        char pushSpec[] = "refs/quillary/sync-push:refs/heads/main";
        char* pushed[] = {pushSpec};
        const git_strarray refspecs{pushed, 1};
        int error = git_remote_create_anonymous(remote.out(), m_repo.get(), m_url.constData());
        if (error == 0)
            error = git_remote_push(remote.get(), &refspecs, &options);
        const QString cause =
            error < 0 && error != GIT_ENONFASTFORWARD ? netCause(error) : QString();
        git_reference_delete(temporary.get());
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
        git_reference_create(tracked.out(), m_repo.get(), TrackedMain, &target, 1, "sync: push");
        return true;
    }

    // Writes what changed into the library, then moves HEAD; a failed write undoes the ones
    // before it and HEAD stays.
    void write(const Plan& plan, const std::optional<git_oid>& ours, SyncOutcome& outcome) {
        if (!plan.target || (ours && git_oid_equal(&*plan.target, &*ours)))
            return;
        if (m_owner.beforeStep)
            m_owner.beforeStep(LibrarySync::Step::Write);
        struct Undo {
            QString path;
            std::optional<QByteArray> bytes; // none: the file was not there
        };
        std::vector<Undo> undo;
        QStringList madeFolders;
        const QString library = m_fs.libraryPath();
        const auto undoAll = [&] {
            for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
                if (it->bytes)
                    m_fs.writeSnippet(it->path, *it->bytes);
                else
                    m_fs.deleteSnippet(it->path);
            }
            for (auto it = madeFolders.crbegin(); it != madeFolders.crend(); ++it)
                m_fs.removeEmptyFolder(*it);
        };
        const auto fail = [&](const LibraryFs::Result& result) {
            undoAll();
            throw Failure{QStringLiteral("\"%1\" could not be written (%2); the library is as "
                                         "it was")
                              .arg(QDir::toNativeSeparators(result.path), result.reason)};
        };
        const auto keepForUndo = [&](const QString& full) {
            if (!m_fs.fileExists(full)) {
                undo.push_back({full, std::nullopt});
                return;
            }
            const LibraryFs::Read read = m_fs.readFile(full, LibraryFs::SnippetReadLimit);
            if (!read.result.ok || read.tooLarge)
                fail(read.result.ok
                         ? LibraryFs::Result::failure(
                               full, QCoreApplication::translate("LibrarySync", "too large"))
                         : read.result);
            undo.push_back({full, read.bytes});
        };
        const QSet<QString> copies(plan.copies.cbegin(), plan.copies.cend());
        QStringList written;
        QStringList removed;
        QSet<QString> emptied;
        for (auto it = plan.after.cbegin(); it != plan.after.cend(); ++it) {
            const std::optional<Entry> was = lookup(plan.before, it.key());
            const QString rel = QString::fromUtf8(it.key());
            if ((was && *was == *it) || !belongsOnDisk(it.key(), *it))
                continue;
            const bool copy = copies.contains(rel);
            if (!copy && !unchanged(it.key(), plan.before))
                continue; // an edit not yet recorded: its arriving version is a copy beside it
            Blob blob;
            if (git_blob_lookup(blob.out(), m_repo.get(), &it->id) < 0)
                fail(LibraryFs::Result::failure(library + rel, lastError()));
            const QString full = library + rel;
            QString folder = library;
            const QStringList parts = rel.split(QLatin1Char('/'));
            for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
                folder += parts[i] + QLatin1Char('/');
                if (m_fs.folderExists(folder))
                    continue;
                const LibraryFs::Create made = m_fs.createCategoryFolder(folder);
                if (made.outcome == LibraryFs::CreateOutcome::Failed)
                    fail(made.result);
                madeFolders.append(folder);
            }
            keepForUndo(full);
            const LibraryFs::Result result = m_fs.writeSnippet(
                full, QByteArray(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                 qsizetype(git_blob_rawsize(blob.get()))));
            if (!result.ok)
                fail(result);
            written.append(rel);
        }
        for (auto it = plan.before.cbegin(); it != plan.before.cend(); ++it) {
            const QString rel = QString::fromUtf8(it.key());
            if (plan.after.contains(it.key()) || !belongsOnDisk(it.key(), *it) ||
                !unchanged(it.key(), plan.before))
                continue;
            const QString full = library + rel;
            keepForUndo(full);
            const LibraryFs::Result result = m_fs.deleteSnippet(full);
            if (!result.ok)
                fail(result);
            removed.append(rel);
            emptied.insert(rel.section(QLatin1Char('/'), 0, -2));
        }
        const QByteArray branch = "refs/heads/main";
        Reference moved;
        const int error =
            ours ? git_reference_create_matching(moved.out(), m_repo.get(), branch.constData(),
                                                 &*plan.target, 1, &*ours, "sync")
                 : git_reference_create(moved.out(), m_repo.get(), branch.constData(),
                                        &*plan.target, 0, "sync");
        if (error < 0) {
            const QString cause = lastError();
            undoAll();
            throw Failure{
                QCoreApplication::translate("LibrarySync", "the history could not be moved on (%1)")
                    .arg(cause)};
        }
        // A category the sync emptied of snippets goes with its last one, as Remove Category
        // would have left it; one that still holds anything stays.
        for (QString folder : emptied) {
            while (!folder.isEmpty()) {
                const QByteArray prefix = folder.toUtf8() + '/';
                const bool stillThere =
                    std::any_of(plan.after.keyBegin(), plan.after.keyEnd(),
                                [&](const QByteArray& path) { return path.startsWith(prefix); });
                if (stillThere || !m_fs.removeEmptyFolder(library + folder).ok)
                    break;
                removed.append(folder);
                folder = folder.section(QLatin1Char('/'), 0, -2);
            }
        }
        outcome.written = written;
        outcome.removed = removed;
        outcome.copies = plan.copies;
    }

    static constexpr int MaxLogins = 3;

    QString m_gitFolder;
    LibraryFs& m_fs;
    QString m_remote;
    QByteArray m_url;
    const std::atomic<bool>& m_cancel;
    const LibrarySync& m_owner;
    const std::optional<SshAddress> m_ssh;
    Repository m_repo;
    QStringList m_secrets; // never shown in a message
    QString m_stop;        // why a callback stopped libgit2
    QString m_refused;     // the remote's reason, when it refused the push
    bool m_freshConnection = false;
    // ssh keys
    bool m_sshKeysFound = false;
    std::vector<SshKey> m_sshKeys;
    QStringList m_sshSkipped;
    int m_sshKey = -1; // the one offered last
    // https logins
    int m_loginsAsked = 0;
    std::optional<LibrarySync::Login> m_login;
    bool m_loginUsed = false;
    bool m_loginTold = false;
    // progress
    LibrarySync::Step m_progressStep = LibrarySync::Step::Fetch;
    std::chrono::steady_clock::time_point m_lastProgress;
    quint64 m_progressShown = 0;
};

} // namespace

LibrarySync::LibrarySync(const QString& gitFolder, LibraryFs& fs)
    : m_gitFolder(QDir::cleanPath(gitFolder)), m_fs(fs) {}

QString LibrarySync::hostName() {
    const QString host = fileSafe(QSysInfo::machineHostName());
    return host.isEmpty() ? QStringLiteral("other") : host;
}

QString LibrarySync::shown(const QString& remote) {
    if (!remote.contains(QLatin1String("://")))
        return remote; // a folder, or scp's user@host:path, which has no place for a secret
    QUrl url(remote);
    if (!url.isValid())
        return remote.section(QLatin1Char('@'), -1); // whatever sat before an '@' may be secret
    url.setPassword({});
    return url.toString();
}

SyncOutcome LibrarySync::run(const QString& remote, const std::atomic<bool>& cancel) {
    const Library git;
    SyncOutcome outcome;
    Run running(m_gitFolder, m_fs, remote, cancel, *this);
    try {
        running.run(outcome);
    } catch (const Cancelled&) {
        outcome = {};
        outcome.result = SyncOutcome::Result::Cancelled;
    } catch (const Failure& failure) {
        outcome = {};
        outcome.result = SyncOutcome::Result::Failed;
        outcome.failure = QCoreApplication::translate(
                              "LibrarySync", "The library could not be synced with \"%1\": %2.")
                              .arg(shown(remote), running.scrubbed(failure.cause));
    }
    return outcome;
}
