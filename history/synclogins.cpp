// SPDX-License-Identifier: MIT
// The transport's logins: ssh keys and the ssh host check, https logins, each asked of the user
// through the hooks.
#include "history/synctransport.h"

#include "history/gitsupport.h"
#include "history/knownhosts.h"
#include "library/libraryfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtEndian>
#include <unistd.h>

using namespace gitsupport;

namespace {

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
