// SPDX-License-Identifier: MIT
// Syncing two libraries through one bare repository, with real git on every side.
#include "history/history.h"
#include "history/sync.h"
#include "history/syncsettings.h"
#include "library/libraryfs.h"
#include "support/failingfs.h"
#include "support/gitcheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr int Wait = 20000;
using Snippets = QMap<QString, QByteArray>; // path in the library -> bytes
using Paths = QMap<QByteArray, QByteArray>; // path in a tree -> "mode text"

// One copy of the program's library: `Code/` and its history beside it, its author on `host`.
struct Side {
    QTemporaryDir dir;
    QString library() const { return dir.filePath(QStringLiteral("Code/")); }
    QString git() const { return dir.filePath(QStringLiteral("history.git")); }

    void init(const QString& who) {
        QVERIFY(QDir().mkpath(library()));
        { History made(library(), git(), 600000); } // made, never looked at: no first version
        QVERIFY(run(QStringLiteral("git"),
                    {QStringLiteral("--git-dir=") + git(), QStringLiteral("config"),
                     QStringLiteral("user.email"), who}));
        QVERIFY(run(QStringLiteral("git"),
                    {QStringLiteral("--git-dir=") + git(), QStringLiteral("config"),
                     QStringLiteral("user.name"), who.section(QLatin1Char('@'), 0, 0)}));
        QVERIFY(run(QStringLiteral("git"),
                    {QStringLiteral("--git-dir=") + git(), QStringLiteral("config"),
                     QStringLiteral("quillary.host"), who.section(QLatin1Char('@'), 1)}));
    }
    void put(const QString& path, const QByteArray& bytes) const {
        const QString full = library() + path;
        if (bytes.isNull()) {
            QFile::remove(full);
            return;
        }
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile out(full);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    // Changes made outside, recorded by a look at the library. A path ending in '/' is a
    // category removed; a path starting with '!' is written after the look, so it is an edit
    // not yet recorded.
    void change(const Snippets& changes) {
        {
            History history(library(), git());
            QVERIFY(history.waitForIdle(Wait));
            for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
                if (it.key().endsWith(QLatin1Char('/')))
                    QVERIFY(QDir(library() + it.key()).removeRecursively());
                else if (!it.key().startsWith(QLatin1Char('!')))
                    put(it.key(), it.value());
            }
            history.noticeOutsideChanges();
            QVERIFY(history.waitForIdle(Wait));
            QCOMPARE(history.takeReport(), QString());
        }
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it.key().startsWith(QLatin1Char('!')))
                put(it.key().mid(1), it.value());
        }
    }
    using Hook = std::function<void(LibrarySync::Step, std::atomic<bool>& cancel)>;
    SyncOutcome sync(const QString& remote, const Hook& hook = {}, int failingWrite = 0,
                     const std::function<void(LibrarySync&)>& answers = {}) {
        FailingFs fs(LibraryLocations{library(), {}});
        if (failingWrite)
            fs.failOn(FailingFs::Primitive::WriteFileAtomically, failingWrite,
                      QStringLiteral("No space left on device"));
        LibrarySync syncing(git(), fs);
        if (answers)
            answers(syncing);
        std::atomic<bool> cancel = false;
        syncing.beforeStep = [&](LibrarySync::Step step) {
            if (hook)
                hook(step, cancel);
        };
        return syncing.run(remote, cancel);
    }
    // A sync as the program runs it: on the history's thread, its index brought in line after.
    SyncOutcome syncByHistory(const QString& remote) {
        History history(library(), git());
        if (!history.waitForIdle(Wait) || !history.startSync(remote))
            return {SyncOutcome::Result::Failed, QStringLiteral("not started"), {}, {}, {}, {}};
        for (int waited = 0; history.isSyncing() && waited < Wait; waited += 20)
            QTest::qWait(20);
        history.waitForIdle(Wait);
        return history.takeSyncOutcome();
    }
    // Every file and folder of the library, with the files' bytes.
    Snippets everything() const {
        Snippets found;
        QDirIterator it(library(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile in(path);
            found.insert(path.mid(library().size()),
                         it.fileInfo().isDir() || !in.open(QIODevice::ReadOnly) ? QByteArray("/")
                                                                                : in.readAll());
        }
        return found;
    }
    Snippets snippets() const { // with the categories' languages, which travel alike
        Snippets found;
        QDirIterator it(library(),
                        {QStringLiteral("*.code"), QStringLiteral(".quillary-languages")},
                        QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile in(path);
            if (in.open(QIODevice::ReadOnly))
                found.insert(path.mid(library().size()), in.readAll());
        }
        return found;
    }
    QString head() const {
        return commandOutput(
            QStringLiteral("git --git-dir='%1' rev-parse --verify -q refs/heads/main").arg(git()));
    }
};

// A free port: taken from the system, then let go for a server.
int freePort() {
    int port = 0;
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (probe >= 0)
        ::close(probe);
    return port;
}

bool listening(int port) {
    for (int tries = 0; tries < 100; ++tries) {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(port));
        const bool answered =
            ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        if (answered)
            return true;
        QTest::qWait(100);
    }
    return false;
}

// A server started for one test and stopped with it; its errors go to `log`.
struct Server {
    pid_t pid = 0;
    bool start(QByteArrayList words, const QString& log = QStringLiteral("/dev/null")) {
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 2, QFile::encodeName(log).constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0)
            pid = 0;
        return spawned == 0;
    }
    ~Server() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// A server on a thread of its own: it reads each request's head and answers it as `reply` says;
// an empty reply keeps the connection open and says nothing, as a stalled remote does.
class TestServer {
public:
    explicit TestServer(std::function<QByteArray(const QByteArray& request)> reply)
        : m_reply(std::move(reply)) {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::listen(m_socket, 8) != 0)
            return;
        port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~TestServer() {
        m_stop.store(true, std::memory_order_release);
        if (m_thread.joinable())
            m_thread.join();
        for (const int client : m_open)
            ::close(client);
        if (m_socket >= 0)
            ::close(m_socket);
    }
    QByteArray requests() {
        const std::lock_guard guard(m_mutex);
        return m_requests;
    }
    int port = 0;

private:
    void serve() {
        while (!m_stop.load(std::memory_order_acquire)) {
            pollfd waiting{m_socket, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0)
                continue;
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                continue;
            const QByteArray reply = m_reply({});
            if (reply.isEmpty()) {
                m_open.push_back(client); // accepted, never answered
                continue;
            }
            QByteArray request;
            char buffer[4096];
            ssize_t got = 0;
            while (!request.contains("\r\n\r\n") &&
                   (got = ::recv(client, buffer, sizeof buffer, 0)) > 0)
                request.append(buffer, got);
            {
                const std::lock_guard guard(m_mutex);
                m_requests += request;
            }
            const QByteArray answer = m_reply(request);
            (void)!::send(client, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            ::close(client);
        }
    }
    std::function<QByteArray(const QByteArray&)> m_reply;
    int m_socket = -1;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
    std::vector<int> m_open;
    std::mutex m_mutex;
    QByteArray m_requests;
};

const QByteArray Refusal = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"git\"\r\n"
                           "Content-Length: 0\r\nConnection: close\r\n\r\n";

// HOME and ssh-agent as a test sets them, put back after.
struct Environment {
    QByteArray home = qgetenv("HOME");
    QByteArray agent = qgetenv("SSH_AUTH_SOCK");
    ~Environment() {
        qputenv("HOME", home);
        if (agent.isNull())
            qunsetenv("SSH_AUTH_SOCK");
        else
            qputenv("SSH_AUTH_SOCK", agent);
    }
};

// A tree made with git's own tools: each path's blob ("mode text", or "120000 target" for a link,
// "160000 id" for a submodule), folders made with `git mktree` from the deepest up.
QString makeTree(const QString& git, const QMap<QByteArray, QByteArray>& paths,
                 const QTemporaryDir& scratch) {
    QMap<QByteArray, QByteArray> listing; // folder -> mktree lines
    QList<QByteArray> folders{QByteArray()};
    for (auto it = paths.cbegin(); it != paths.cend(); ++it) {
        const QByteArray mode = it.value().left(it.value().indexOf(' '));
        const QByteArray text = it.value().mid(mode.size() + 1);
        QByteArray id;
        QByteArray kind = "blob";
        if (mode == "160000") {
            id = text;
            kind = "commit";
        } else {
            QFile out(scratch.filePath(QStringLiteral("blob")));
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return {};
            out.write(text);
            out.close();
            id = commandOutput(QStringLiteral("git --git-dir='%1' hash-object -w '%2'")
                                   .arg(git, out.fileName()))
                     .toLatin1();
        }
        const qsizetype slash = it.key().lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray() : it.key().left(slash);
        listing[folder] += mode + ' ' + kind + ' ' + id + '\t' + it.key().mid(slash + 1) + '\n';
        for (qsizetype cut = 0; (cut = it.key().indexOf('/', cut + 1)) > 0;) {
            if (!folders.contains(it.key().left(cut)))
                folders.append(it.key().left(cut));
        }
    }
    std::sort(folders.begin(), folders.end(), [](const QByteArray& a, const QByteArray& b) {
        return a.count('/') + (a.isEmpty() ? -1 : 0) > b.count('/') + (b.isEmpty() ? -1 : 0);
    });
    QString root;
    for (const QByteArray& folder : folders) {
        QFile out(scratch.filePath(QStringLiteral("tree")));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        out.write(listing.value(folder));
        out.close();
        const QString id = commandOutput(
            QStringLiteral("git --git-dir='%1' mktree < '%2'").arg(git, out.fileName()));
        if (folder.isEmpty())
            root = id;
        else
            listing[folder.left(std::max<qsizetype>(folder.lastIndexOf('/'), 0))] +=
                "040000 tree " + id.toLatin1() + '\t' + folder.mid(folder.lastIndexOf('/') + 1) +
                '\n';
    }
    return root;
}

// A tree `depth` folders deep, written as loose objects: git's tools recurse, and so would
// making it with them.
QString deepTree(const QString& git, int depth) {
    const auto write = [&](const QByteArray& body) {
        const QByteArray object = "tree " + QByteArray::number(body.size()) + '\0' + body;
        const QByteArray id = QCryptographicHash::hash(object, QCryptographicHash::Sha1);
        const QString hexId = QString::fromLatin1(id.toHex());
        const QString folder = git + QStringLiteral("/objects/") + hexId.left(2);
        QDir().mkpath(folder);
        QFile out(folder + QLatin1Char('/') + hexId.mid(2));
        if (out.open(QIODevice::WriteOnly))
            out.write(qCompress(object).mid(4)); // qCompress puts the length before zlib's data
        return id;
    };
    QByteArray id = write({});
    for (int i = 0; i < depth; ++i)
        id = write("40000 d" + QByteArray(1, '\0') + id);
    return QString::fromLatin1(id.toHex());
}

// A FAT file system mounted over a folder for its lifetime, as a library on a stick has it: by
// the kernel where it has vfat, else through FUSE.
class FatDisk {
public:
    FatDisk(QString path, const QTemporaryDir& scratch)
        : m_path(std::move(path)), m_image(scratch.filePath(QStringLiteral("fat.img"))) {
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(16 << 20))
            return;
        image.close();
        if (!run(QStringLiteral("mkfs.vfat"), {m_image}))
            return;
        m_kernel = run(QStringLiteral("mount"),
                       {QStringLiteral("-o"), QStringLiteral("loop"), QStringLiteral("-t"),
                        QStringLiteral("vfat"), m_image, m_path});
        m_mounted = m_kernel || run(QStringLiteral("fusefat"),
                                    {QStringLiteral("-o"), QStringLiteral("rw+"), m_image, m_path});
    }
    ~FatDisk() {
        if (m_mounted)
            run(m_kernel ? QStringLiteral("umount") : QStringLiteral("fusermount"),
                m_kernel ? QStringList{m_path} : QStringList{QStringLiteral("-u"), m_path});
    }
    FatDisk(const FatDisk&) = delete;
    FatDisk& operator=(const FatDisk&) = delete;
    bool mounted() const { return m_mounted; }

private:
    QString m_path;
    QString m_image;
    bool m_kernel = false;
    bool m_mounted = false;
};

QString describe(const SyncOutcome& outcome) {
    return QStringLiteral("result %1, failure \"%2\", copies %3")
        .arg(int(outcome.result))
        .arg(outcome.failure, outcome.copies.join(QLatin1Char(',')));
}

// An empty bare repository in `dir` for the sides to sync through; empty when git failed.
QString bareRemote(const QTemporaryDir& dir) {
    const QString remote = dir.filePath(QStringLiteral("remote.git"));
    return run(QStringLiteral("git"),
               {QStringLiteral("init"), QStringLiteral("--bare"), QStringLiteral("-q"), remote})
               ? remote
               : QString();
}

// Two more rounds on each side: both then hold `expected`, and every repository is whole.
void settle(Side& a, Side& b, const QString& remote, const Snippets& expected,
            const std::function<void(LibrarySync&)>& answers = {}) {
    for (int round = 0; round < 2; ++round) {
        QVERIFY(a.sync(remote, {}, 0, answers).ok());
        QVERIFY(b.sync(remote).ok());
    }
    QCOMPARE(a.snippets(), expected);
    QCOMPARE(b.snippets(), expected);
    for (const QString& git : {a.git(), b.git(), remote})
        QVERIFY2(fsckStrict(git), qPrintable(git));
}

} // namespace

class TestSync : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void twoLibrariesAgree_data();
    void twoLibrariesAgree();
    void overGitDaemon();
    void oddRemotes_data();
    void oddRemotes();
    void editsWhileItWrites_data();
    void editsWhileItWrites();
    void caseBlindLibrary_data();
    void caseBlindLibrary();
    void firstPushOfPacks_data();
    void firstPushOfPacks();
    void failures_data();
    void failures();
    void overSsh();
    void network_data();
    void network();
    void quitWhileTheRemoteIsSilent();
    void settingsHoldNoSecret_data();
    void settingsHoldNoSecret();

private:
    QTemporaryDir m_home;
};

void TestSync::initTestCase() {
    // git's and ssh's settings are the test's own, never the machine's.
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral(".config"))));
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
}

void TestSync::twoLibrariesAgree_data() {
    QTest::addColumn<Snippets>("common"); // recorded on A, synced to the remote, then to B
    QTest::addColumn<Snippets>("onA");    // then changed on A and on B, B synced first
    QTest::addColumn<Snippets>("onB");
    QTest::addColumn<QString>("twist"); // "", "no repository", "cancel", "write fails", "moves on"
    QTest::addColumn<QStringList>("copies"); // what A's sync keeps of B's under a new name
    QTest::addColumn<int>("parents");        // of the commit A's sync made; 0 when it made none
    QTest::addColumn<Snippets>("expected");  // both libraries, in the end
    const QByteArray gone;                   // null: deleted

    QTest::newRow("first sync to an empty remote")
        << Snippets{} << Snippets{{"S/a.code", "a"}, {"S/b.code", "b\r\n"}} << Snippets{}
        << QString() << QStringList() << 0 << Snippets{{"S/a.code", "a"}, {"S/b.code", "b\r\n"}};
    QTest::newRow("first sync of an empty library from a remote")
        << Snippets{} << Snippets{} << Snippets{{"Files/Old/Copy.code", "x"}, {"S/a.code", "a"}}
        << QString() << QStringList() << 0
        << Snippets{{"Files/Old/Copy.code", "x"}, {"S/a.code", "a"}};
    QTest::newRow("different files on each side")
        << Snippets{{"S/a.code", "a"}, {"S/b.code", "b"}} << Snippets{{"S/a.code", "a2"}}
        << Snippets{{"S/b.code", "b2"}, {"T/c.code", "c"}} << QString() << QStringList() << 2
        << Snippets{{"S/a.code", "a2"}, {"S/b.code", "b2"}, {"T/c.code", "c"}};
    QTest::newRow("same snippet on both sides")
        << Snippets{{"S/a.code", "a"}, {"S/a (deskb).code", "an older copy"}}
        << Snippets{{"S/a.code", "mine"}} << Snippets{{"S/a.code", "theirs\xe9"}} << QString()
        << QStringList{"S/a (deskb 2).code"} << 2
        << Snippets{{"S/a.code", "mine"},
                    {"S/a (deskb).code", "an older copy"},
                    {"S/a (deskb 2).code", "theirs\xe9"}};
    QTest::newRow("an edit against a deletion")
        << Snippets{{"S/a.code", "a"}, {"S/b.code", "b"}, {"S/c.code", "c"}}
        << Snippets{{"S/a.code", gone}, {"S/b.code", "b2"}}
        << Snippets{{"S/a.code", "a2"}, {"S/b.code", gone}} << QString() << QStringList() << 2
        << Snippets{{"S/a.code", "a2"}, {"S/b.code", "b2"}, {"S/c.code", "c"}};
    QTest::newRow("a category removed against a snippet added to it")
        << Snippets{{"G/x.code", "x"}, {"G/y.code", "y"}, {"H/h.code", "h"}} << Snippets{{"G/", {}}}
        << Snippets{{"G/z.code", "z"}} << QString() << QStringList() << 2
        << Snippets{{"G/z.code", "z"}, {"H/h.code", "h"}};
    QTest::newRow("unrelated histories")
        << Snippets{} << Snippets{{"S/a.code", "mine"}, {"S/only.code", "o"}}
        << Snippets{{"S/a.code", "theirs"}, {"T/t.code", "t"}} << QString()
        << QStringList{"S/a (deskb).code"} << 2
        << Snippets{{"S/a.code", "mine"},
                    {"S/a (deskb).code", "theirs"},
                    {"S/only.code", "o"},
                    {"T/t.code", "t"}};
    QTest::newRow("an edit not yet recorded against an arriving version")
        << Snippets{{"S/a.code", "a"}, {"S/b.code", "b"}}
        << Snippets{{"!S/a.code", "not yet recorded"}} << Snippets{{"S/a.code", "a2"}} << QString()
        << QStringList{"S/a (deskb).code"} << 1
        << Snippets{
               {"S/a.code", "not yet recorded"}, {"S/a (deskb).code", "a2"}, {"S/b.code", "b"}};
    QTest::newRow("a category's language chosen on one side")
        << Snippets{{"S/a.code", "a"}} << Snippets{{".quillary-languages", "python\tS\n"}}
        << Snippets{{"S/a.code", "a2"}} << QString() << QStringList() << 2
        << Snippets{{"S/a.code", "a2"}, {".quillary-languages", "python\tS\n"}};
    QTest::newRow("languages chosen on both sides: this side's kept, no copy")
        << Snippets{{"S/a.code", "a"}, {".quillary-languages", "c\tS\n"}}
        << Snippets{{".quillary-languages", "python\tS\n"}}
        << Snippets{{".quillary-languages", "ruby\tS\n"}} << QString() << QStringList() << 2
        << Snippets{{"S/a.code", "a"}, {".quillary-languages", "python\tS\n"}};
    QTest::newRow("a file that cannot be written")
        << Snippets{{"S/a.code", "a"}, {"S/b.code", "b"}} << Snippets{{"S/a.code", "a2"}}
        << Snippets{{"S/b.code", "b2"}, {"T/c.code", "c"}} << QStringLiteral("write fails")
        << QStringList() << 2
        << Snippets{{"S/a.code", "a2"}, {"S/b.code", "b2"}, {"T/c.code", "c"}};
    QTest::newRow("the remote moves on before the push")
        << Snippets{{"S/a.code", "a"}} << Snippets{{"S/a.code", "a2"}}
        << Snippets{{"S/b.code", "b"}} << QStringLiteral("moves on") << QStringList() << 2
        << Snippets{{"S/a.code", "a2"}, {"S/b.code", "b"}, {"S/late.code", "late"}};
    QTest::newRow("a remote that is not a repository")
        << Snippets{} << Snippets{{"S/a.code", "a"}} << Snippets{}
        << QStringLiteral("no repository") << QStringList() << 0 << Snippets{};
    QTest::newRow("cancelled before the push")
        << Snippets{{"S/a.code", "a"}} << Snippets{{"S/a.code", "a2"}}
        << Snippets{{"S/b.code", "b"}} << QStringLiteral("cancel") << QStringList() << 2
        << Snippets{{"S/a.code", "a2"}, {"S/b.code", "b"}};
}

void TestSync::twoLibrariesAgree() {
    QFETCH(Snippets, common);
    QFETCH(Snippets, onA);
    QFETCH(Snippets, onB);
    QFETCH(QString, twist);
    QFETCH(QStringList, copies);
    QFETCH(int, parents);
    QFETCH(Snippets, expected);
    QTemporaryDir remoteDir;
    const QString remote = bareRemote(remoteDir);
    QVERIFY(!remote.isEmpty());
    Side a;
    Side b;
    a.init(QStringLiteral("ann@deska"));
    b.init(QStringLiteral("bea@deskb"));

    if (!common.isEmpty()) {
        a.change(common);
        QVERIFY2(a.sync(remote).ok(), "A's first sync");
        QVERIFY2(b.sync(QStringLiteral("file://") + remote).ok(), "B's first sync");
        QCOMPARE(b.snippets(), common);
    }
    if (!onA.isEmpty())
        a.change(onA);
    if (!onB.isEmpty())
        b.change(onB);
    const SyncOutcome first = b.sync(remote);
    QVERIFY2(first.ok(), qPrintable(describe(first)));

    const Snippets aBefore = a.everything();
    const QString aHead = a.head();
    const QString remoteHead =
        commandOutput(QStringLiteral("git --git-dir='%1' rev-parse main").arg(remote));
    if (twist == QLatin1String("no repository")) {
        const QString notThere = remoteDir.filePath(QStringLiteral("plain"));
        QVERIFY(QDir().mkpath(notThere));
        const SyncOutcome refused = a.sync(notThere);
        QCOMPARE(refused.result, SyncOutcome::Result::Failed);
        QVERIFY2(refused.failure.contains(notThere), qPrintable(refused.failure));
        QVERIFY(QDir(notThere).isEmpty());
        QCOMPARE(a.everything(), aBefore);
        QCOMPARE(a.head(), aHead);
        QVERIFY(fsckStrict(a.git()));
        return;
    }
    if (twist == QLatin1String("cancel")) {
        const SyncOutcome stopped = a.sync(remote, [](LibrarySync::Step step, auto& cancel) {
            if (step == LibrarySync::Step::Push)
                cancel = true;
        });
        QCOMPARE(stopped.result, SyncOutcome::Result::Cancelled);
        QCOMPARE(a.everything(), aBefore);
        QCOMPARE(a.head(), aHead);
        QCOMPARE(commandOutput(QStringLiteral("git --git-dir='%1' rev-parse main").arg(remote)),
                 remoteHead);
    }
    if (twist == QLatin1String("write fails")) {
        // The merge reached the remote; here the first file written is put back, the folder
        // made for the second goes, and the history stays where it was.
        const SyncOutcome full = a.sync(remote, {}, 2);
        QCOMPARE(full.result, SyncOutcome::Result::Failed);
        QVERIFY2(full.failure.contains(QLatin1String("No space left")), qPrintable(full.failure));
        QCOMPARE(a.everything(), aBefore);
        QCOMPARE(a.head(), aHead);
    }
    Side::Hook hook;
    if (twist == QLatin1String("moves on")) {
        hook = [&](LibrarySync::Step step, auto&) {
            if (step != LibrarySync::Step::Push ||
                b.snippets().contains(QStringLiteral("S/late.code")))
                return;
            b.change({{QStringLiteral("S/late.code"), "late"}});
            QVERIFY(b.sync(remote).ok());
        };
    }

    const SyncOutcome synced = a.sync(remote, hook);
    QVERIFY2(synced.ok(), qPrintable(describe(synced)));
    QCOMPARE(synced.copies, copies);
    for (const QString& copy : copies)
        QVERIFY(synced.written.contains(copy));
    const QString message =
        commandOutput(QStringLiteral("git --git-dir='%1' log -1 --format=%B main").arg(a.git()));
    QCOMPARE(message.contains(QLatin1String("Quillary-Action: sync")), parents > 0);
    if (parents > 0) {
        const QString parentLine = commandOutput(
            QStringLiteral("git --git-dir='%1' log -1 --format=%P main").arg(a.git()));
        QCOMPARE(int(parentLine.split(QLatin1Char(' ')).size()), parents);
        for (const QString& copy : copies)
            QVERIFY(message.contains(QLatin1String("Quillary-Path: ") + copy));
    }
    // What the sync wrote is what its history says: a look at the library finds nothing new,
    // apart from the edit that was not recorded yet.
    const QString synchedHead = a.head();
    a.change({});
    const bool unrecorded = std::any_of(onA.keyBegin(), onA.keyEnd(), [](const QString& path) {
        return path.startsWith(QLatin1Char('!'));
    });
    QCOMPARE(a.head() == synchedHead, !unrecorded);

    QVERIFY(a.sync(remote).ok());
    QVERIFY(b.sync(remote).ok());
    QCOMPARE(a.snippets(), expected);
    QCOMPARE(b.snippets(), expected);
    QCOMPARE(a.head(), b.head());
    QCOMPARE(commandOutput(QStringLiteral("git --git-dir='%1' rev-parse main").arg(remote)),
             a.head());
    for (const QString& git : {a.git(), b.git(), remote})
        QVERIFY2(fsckStrict(git), qPrintable(git));
    // The remote's first branch was the sync's: a plain clone checks it out.
    if (twist != QLatin1String("cancel"))
        QCOMPARE(commandOutput(QStringLiteral("git --git-dir='%1' symbolic-ref HEAD").arg(remote)),
                 QStringLiteral("refs/heads/main"));
}

// Remotes a library cannot simply hold, made with git's own tools: no crash, nothing written
// outside the library, what it cannot hold stays on the remote, and a second sync changes
// nothing.
void TestSync::oddRemotes_data() {
    QTest::addColumn<Paths>("paths");     // besides S/ok.code, which always arrives
    QTest::addColumn<QString>("onDisk");  // made in the library first: "file PATH" or "link PATH"
    QTest::addColumn<QString>("failure"); // empty: the sync goes through
    QTest::addColumn<int>("skipped");     // messages about entries not written

    QTest::newRow("..") << Paths{{"../escaped.code", "100644 x"}} << QString() << QString() << 0;
    QTest::newRow(".git") << Paths{{".git/hooks/x.code", "100644 x"}} << QString() << QString()
                          << 0;
    QTest::newRow("backslash") << Paths{{"S/a\\b.code", "100644 x"}} << QString() << QString() << 0;
    QTest::newRow("file against folder") << Paths{{"F/x.code/y.code", "100644 y"}}
                                         << QStringLiteral("file F/x.code") << QString() << 0;
    QTest::newRow("link") << Paths{{"L.code", "120000 /etc/hostname"}, {"T", "120000 /tmp"}}
                          << QString() << QString() << 0;
    QTest::newRow("category linking outside")
        << Paths{{"Out/x.code", "100644 x"}} << QStringLiteral("link Out") << QString() << 1;
    QTest::newRow("submodule") << Paths{{"S/sub", "160000 " + QByteArray(40, '1')}} << QString()
                               << QString() << 0;
    QTest::newRow("executable bit")
        << Paths{{"S/run.code", "100755 echo"}} << QString() << QString() << 0;
    QTest::newRow("long name") << Paths{{"S/" + QByteArray(300, 'n') + ".code", "100644 x"}}
                               << QString() << QString() << 1;
    QTest::newRow("large blob") << Paths{{"S/big.code", "100644 big"}} << QString() << QString()
                                << 1;
    QTest::newRow("non-snippet file")
        << Paths{{"README", "100644 read me"}} << QString() << QString() << 0;
    QTest::newRow("deep tree") << Paths{} << QString()
                               << QStringLiteral("more than 64 deep|stopped unexpectedly") << 0;
}

void TestSync::oddRemotes() {
    QFETCH(Paths, paths);
    QFETCH(QString, onDisk);
    QFETCH(QString, failure);
    QFETCH(int, skipped);
    QTemporaryDir scratch;
    const QString remote = bareRemote(scratch);
    QVERIFY(!remote.isEmpty());
    paths.insert("S/ok.code", "100644 ok");
    if (paths.contains("S/big.code"))
        paths["S/big.code"] = "100644 " + QByteArray((128 << 20) + 1, 'x');
    QString tree = makeTree(remote, paths, scratch);
    QVERIFY(!tree.isEmpty());
    if (QTest::currentDataTag() == QLatin1String("deep tree"))
        tree =
            commandOutput(QStringLiteral("printf '040000 tree %1\\tdeep\\n' | git --git-dir='%2' "
                                         "mktree")
                              .arg(deepTree(remote, 5000), remote));
    const QString commit = commandOutput(
        QStringLiteral("git --git-dir='%1' -c user.name=x -c user.email=x@y commit-tree %2 -m odd")
            .arg(remote, tree));
    QVERIFY(run(QStringLiteral("git"),
                {QStringLiteral("--git-dir=") + remote, QStringLiteral("update-ref"),
                 QStringLiteral("refs/heads/main"), commit}));
    const QString remoteTree =
        QStringLiteral("git --git-dir='%1' ls-tree -r --full-tree main").arg(remote);
    const QString odd = commandOutput(remoteTree);

    Side a;
    a.init(QStringLiteral("ann@deska"));
    a.change({{QStringLiteral("S/mine.code"), "mine"}});
    if (onDisk.startsWith(QLatin1String("file ")))
        a.put(onDisk.mid(5), "a file");
    if (onDisk.startsWith(QLatin1String("link ")))
        QVERIFY(QFile::link(scratch.path(), a.library() + onDisk.mid(5)));
    const QStringList outside = QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden);
    SyncOutcome synced = a.syncByHistory(remote);
    if (!failure.isEmpty()) {
        QCOMPARE(synced.result, SyncOutcome::Result::Failed);
        QVERIFY2(synced.failure.contains(QRegularExpression(failure)), qPrintable(synced.failure));
        return;
    }
    QVERIFY2(synced.ok(), qPrintable(describe(synced)));
    QCOMPARE(synced.skipped.size(), skipped);
    QCOMPARE(a.snippets().value(QStringLiteral("S/ok.code")), QByteArray("ok"));
    QCOMPARE(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden), outside);
    QVERIFY(!QFile::exists(a.dir.filePath(QStringLiteral("escaped.code"))));

    // A look, a change and two syncs more: the remote still holds every odd entry, and a sync
    // with nothing changed changes nothing.
    a.change({{QStringLiteral("S/later.code"), "later"}});
    QVERIFY(a.syncByHistory(remote).ok());
    a.change({});
    const QString head = a.head();
    const Snippets files = a.everything();
    synced = a.syncByHistory(remote);
    QVERIFY2(synced.ok(), qPrintable(describe(synced)));
    QVERIFY(synced.written.isEmpty() && synced.removed.isEmpty());
    QCOMPARE(a.head(), head);
    QCOMPARE(a.everything(), files);
    a.change({});
    QCOMPARE(a.head(), head);
    const QString after = commandOutput(remoteTree);
    for (const QString& line : odd.split(QLatin1Char('\n')))
        QVERIFY2(after.contains(line), qPrintable(line + QLatin1String("\n--\n") + after));
    // git's strict check refuses the remote's own ".." and ".git", which the history keeps as
    // the remote holds them; nothing else may fail it.
    const QStringList asRemote{QStringLiteral("-c"), QStringLiteral("fsck.hasDotdot=ignore"),
                               QStringLiteral("-c"), QStringLiteral("fsck.hasDotgit=ignore")};
    QVERIFY(run(QStringLiteral("git"),
                asRemote + QStringList{QStringLiteral("--git-dir=") + a.git(),
                                       QStringLiteral("fsck"), QStringLiteral("--strict")}));
}

// A save or delete that lands after the merge was planned, as the window's commands may while
// a sync runs: both sides' texts are kept, on both machines.
void TestSync::editsWhileItWrites_data() {
    QTest::addColumn<QByteArray>("meanwhile"); // what the command left on disk; null: deleted
    QTest::addColumn<Snippets>("expected");
    QTest::newRow("a save") << QByteArray("saved meanwhile")
                            << Snippets{{"S/a.code", "saved meanwhile"},
                                        {"S/a (deskb).code", "theirs"},
                                        {"S/b.code", "b"}};
    QTest::newRow("a delete") << QByteArray()
                              << Snippets{{"S/a.code", "theirs"}, {"S/b.code", "b"}};
}

void TestSync::editsWhileItWrites() {
    QFETCH(QByteArray, meanwhile);
    QFETCH(Snippets, expected);
    QTemporaryDir remoteDir;
    const QString remote = bareRemote(remoteDir);
    QVERIFY(!remote.isEmpty());
    Side a;
    Side b;
    a.init(QStringLiteral("ann@deska"));
    b.init(QStringLiteral("bea@deskb"));
    a.change({{QStringLiteral("S/a.code"), "a"}, {QStringLiteral("S/b.code"), "b"}});
    QVERIFY(a.sync(remote).ok());
    QVERIFY(b.sync(remote).ok());
    b.change({{QStringLiteral("S/a.code"), "theirs"}});
    QVERIFY(b.sync(remote).ok());
    const SyncOutcome synced = a.sync(remote, [&](LibrarySync::Step step, auto&) {
        if (step == LibrarySync::Step::Write)
            a.put(QStringLiteral("S/a.code"), meanwhile);
    });
    QVERIFY2(synced.ok(), qPrintable(describe(synced)));
    a.change({}); // what the command records
    settle(a, b, remote, expected);
}

// A library on a file system that ignores case, and a remote with names that differ only in
// case (a snippet and a category among them): each text keeps a name of its own, on both
// machines, the history agrees with the disk, and a sync with nothing changed changes nothing.
void TestSync::caseBlindLibrary_data() {
    QTest::addColumn<bool>("fat"); // a real FAT file system; else the sync is told it ignores case
    QTest::newRow("told it ignores case") << false;
    QTest::newRow("FAT file system") << true;
}

void TestSync::caseBlindLibrary() {
    QFETCH(bool, fat);
    QTemporaryDir scratch;
    const QString remote = bareRemote(scratch);
    QVERIFY(!remote.isEmpty());
    Side a;
    Side b;
    a.init(QStringLiteral("ann@deska"));
    b.init(QStringLiteral("bea@deskb"));
    std::optional<FatDisk> stick;
    if (fat) {
        stick.emplace(a.library(), scratch);
        if (!stick->mounted())
            QSKIP("no FAT file system can be mounted here (needs root, mkfs.vfat, and vfat in "
                  "the kernel or fusefat)");
    }
    const auto told = [fat](LibrarySync& syncing) {
        if (!fat)
            syncing.ignoresCase = true;
    };
    b.change({{QStringLiteral("S/A.code"), "upper"},
              {QStringLiteral("S/a.code"), "lower"},
              {QStringLiteral("S/Ab.code"), "file"},
              {QStringLiteral("S/ab.code/x.code"), "x"},
              {QStringLiteral("s/y.code"), "y"}});
    QVERIFY(b.sync(remote).ok());
    a.change({{QStringLiteral("S/mine.code"), "mine"}});
    const SyncOutcome synced = a.sync(remote, {}, 0, told);
    QVERIFY2(synced.ok(), qPrintable(describe(synced)));
    QCOMPARE(synced.copies, (QStringList{QStringLiteral("S/a (deskb).code"),
                                         QStringLiteral("S/Ab (deskb).code")}));
    QVERIFY2(synced.skipped.isEmpty(), qPrintable(synced.skipped.join(QLatin1Char('\n'))));
    const Snippets expected{{QStringLiteral("S/A.code"), "upper"},
                            {QStringLiteral("S/a (deskb).code"), "lower"},
                            {QStringLiteral("S/Ab (deskb).code"), "file"},
                            {QStringLiteral("S/ab.code/x.code"), "x"},
                            {QStringLiteral("S/mine.code"), "mine"},
                            {QStringLiteral("S/y.code"), "y"}};
    QCOMPARE(a.snippets(), expected);
    const QString head = a.head();
    a.change({});
    QCOMPARE(a.head(), head);
    for (int round = 0; round < 2; ++round) {
        const SyncOutcome again = a.sync(remote, {}, 0, told);
        QVERIFY2(again.ok() && again.written.isEmpty() && again.removed.isEmpty(),
                 qPrintable(describe(again)));
        QCOMPARE(a.head(), head);
        QVERIFY(b.sync(remote).ok());
    }
    QCOMPARE(a.snippets(), expected);
    QCOMPARE(b.snippets(), expected);
    QCOMPARE(a.head(), b.head());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(
            commandOutput(QStringLiteral("git --git-dir='%1' show 'main:%2'").arg(remote, it.key()))
                .toUtf8(),
            it.value());
    // A name's case changed on the other machine, with an edit: the file takes the new name.
    b.change({{QStringLiteral("S/mine.code"), {}}, {QStringLiteral("S/MINE.code"), "MINE"}});
    QVERIFY(b.sync(remote).ok());
    const SyncOutcome renamed = a.sync(remote, {}, 0, told);
    QVERIFY2(renamed.ok() && renamed.copies.isEmpty(), qPrintable(describe(renamed)));
    Snippets now = expected;
    now.remove(QStringLiteral("S/mine.code"));
    now.insert(QStringLiteral("S/MINE.code"), "MINE");
    QCOMPARE(a.snippets(), now);
    const QString renamedHead = a.head();
    a.change({});
    QCOMPARE(a.head(), renamedHead);
    // A name's case changed on the other machine while this one holds an edit of it the history
    // has not recorded yet: the edit stays and is recorded, and the arriving version is kept too,
    // beside it where the disk takes the two names for one.
    b.change({{QStringLiteral("S/y.code"), {}}, {QStringLiteral("S/Y.code"), "y"}});
    QVERIFY(b.sync(remote).ok());
    a.change({{QStringLiteral("!S/y.code"), "edited"}});
    const SyncOutcome edited = a.sync(remote, {}, 0, told);
    QVERIFY2(edited.ok(), qPrintable(describe(edited)));
    const QString arrived = fat ? QStringLiteral("S/Y (deskb).code") : QStringLiteral("S/Y.code");
    now.insert(QStringLiteral("S/y.code"), "edited");
    now.insert(arrived, "y");
    QCOMPARE(a.snippets(), now);
    a.change({});
    QCOMPARE(commandOutput(QStringLiteral("git --git-dir='%1' show main:S/y.code").arg(a.git())),
             QStringLiteral("edited"));
    settle(a, b, remote, now, told);
}

// The first push to a bare repository on this machine sends a pack of the history whole when
// it holds nothing else, and never sends a draft along.
void TestSync::firstPushOfPacks_data() {
    QTest::addColumn<bool>("draft"); // a draft packed with the history's versions
    QTest::newRow("the history in one pack") << false;
    QTest::newRow("a draft in the same pack") << true;
}

void TestSync::firstPushOfPacks() {
    QFETCH(bool, draft);
    QTemporaryDir scratch;
    const QString remote = bareRemote(scratch);
    QVERIFY(!remote.isEmpty());
    Side a;
    a.init(QStringLiteral("ann@deska"));
    a.change({{QStringLiteral("S/a.code"), "a"}, {QStringLiteral("T/b.code"), "b"}});
    a.change({{QStringLiteral("S/a.code"), "a2"}});
    const QByteArray draftText = "never saved, never sent";
    if (draft) {
        History history(a.library(), a.git());
        QVERIFY(history.waitForIdle(Wait));
        history.recordDraft(QStringLiteral("S/a.code"), draftText);
        QVERIFY(history.waitForIdle(Wait));
    }
    QVERIFY(run(QStringLiteral("git"),
                {QStringLiteral("--git-dir=") + a.git(), QStringLiteral("repack"),
                 QStringLiteral("-a"), QStringLiteral("-d"), QStringLiteral("-q")}));
    const QStringList packs = QDir(a.git() + QStringLiteral("/objects/pack"))
                                  .entryList({QStringLiteral("*.pack")}, QDir::Files);
    QCOMPARE(packs.size(), 1);
    const SyncOutcome synced = a.sync(remote);
    QVERIFY2(synced.ok(), qPrintable(describe(synced)));
    const QStringList sent = QDir(remote + QStringLiteral("/objects/pack"))
                                 .entryList({QStringLiteral("*.pack")}, QDir::Files);
    QCOMPARE(sent.contains(packs.first()), !draft);
    const QString draftBlob = commandOutput(
        QStringLiteral("printf '%1' | git hash-object --stdin").arg(QString::fromUtf8(draftText)));
    for (const QString& git : {a.git(), remote})
        QCOMPARE(run(QStringLiteral("git"),
                     {QStringLiteral("--git-dir=") + git, QStringLiteral("cat-file"),
                      QStringLiteral("-e"), draftBlob}),
                 draft && git == a.git());
    QCOMPARE(commandOutput(QStringLiteral("git --git-dir='%1' show main:S/a.code").arg(remote)),
             QStringLiteral("a2"));
    QCOMPARE(commandOutput(QStringLiteral("git --git-dir='%1' rev-parse main").arg(remote)),
             a.head());
    QVERIFY(fsckStrict(remote));
}

// The same sync over git's own protocol, with a real server.
void TestSync::overGitDaemon() {
    QTemporaryDir served;
    QVERIFY(run(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("--bare"),
                                        QStringLiteral("-q"), served.filePath("remote.git")}));
    const int port = freePort();
    if (port == 0)
        QSKIP("no free port for git daemon");
    Server daemon;
    if (!daemon.start({"git", "daemon", "--export-all", "--enable=receive-pack",
                       "--listen=127.0.0.1", "--reuseaddr",
                       "--base-path=" + QFile::encodeName(served.path()),
                       "--port=" + QByteArray::number(port)}))
        QSKIP("git daemon cannot start");
    if (!listening(port))
        QSKIP("git daemon did not start listening");
    const QString remote = QStringLiteral("git://127.0.0.1:%1/remote.git").arg(port);

    Side a;
    Side b;
    a.init(QStringLiteral("ann@deska"));
    b.init(QStringLiteral("bea@deskb"));
    a.change({{QStringLiteral("S/a.code"), "a"}, {QStringLiteral("S/b.code"), "b"}});
    const SyncOutcome pushed = a.sync(remote);
    QVERIFY2(pushed.ok(), qPrintable(describe(pushed)));
    QVERIFY(b.sync(remote).ok());
    b.change({{QStringLiteral("S/a.code"), "theirs"}});
    a.change({{QStringLiteral("S/a.code"), "mine"}});
    QVERIFY(b.sync(remote).ok());
    const SyncOutcome merged = a.sync(remote);
    QVERIFY2(merged.ok(), qPrintable(describe(merged)));
    QCOMPARE(merged.copies, QStringList{QStringLiteral("S/a (deskb).code")});
    QVERIFY(b.sync(remote).ok());
    const Snippets expected{{QStringLiteral("S/a.code"), "mine"},
                            {QStringLiteral("S/a (deskb).code"), "theirs"},
                            {QStringLiteral("S/b.code"), "b"}};
    QCOMPARE(a.snippets(), expected);
    QCOMPARE(b.snippets(), expected);
    for (const QString& git : {a.git(), b.git(), served.filePath("remote.git")})
        QVERIFY2(fsckStrict(git), qPrintable(git));
}

// Each failure: one message naming the remote, never a secret, and nothing changed anywhere.
void TestSync::failures_data() {
    QTest::addColumn<QString>("remote"); // %1: a closed port; %2: a server refusing every login
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QList<int>>("asked"); // the login attempts asked for

    QTest::newRow("not a repository") << QStringLiteral("plain") << "no repository" << QList<int>{};
    QTest::newRow("wrong path") << QStringLiteral("file:///nowhere/library.git") << "no repository"
                                << QList<int>{};
    QTest::newRow("host not found") << QStringLiteral("https://ann:s3cret@nowhere.invalid/lib.git")
                                    << "not found" << QList<int>{};
    QTest::newRow("nothing answers") << QStringLiteral("http://ann:s3cret@127.0.0.1:%1/lib.git")
                                     << "did not answer" << QList<int>{};
}

void TestSync::failures() {
    QFETCH(QString, remote);
    QFETCH(QString, cause);
    QFETCH(QList<int>, asked);
    QTemporaryDir plain;
    TestServer http([](const QByteArray&) { return Refusal; });
    QVERIFY(http.port != 0);
    if (remote == QLatin1String("plain"))
        remote = plain.path();
    remote.replace(QLatin1String("%1"), QString::number(freePort()))
        .replace(QLatin1String("%2"), QString::number(http.port));
    Side a;
    a.init(QStringLiteral("ann@deska"));
    a.change({{QStringLiteral("S/a.code"), "a"}});
    const Snippets before = a.everything();
    const QString head = a.head();
    QList<int> attempts;
    bool told = false;
    const SyncOutcome failed = a.sync(remote, {}, 0, [&](LibrarySync& sync) {
        sync.askLogin = [&](const QString& shownRemote, const QString& user, int attempt) {
            attempts.append(attempt);
            if (shownRemote.contains(QLatin1String("s3cret")) || user != QLatin1String("ann"))
                attempts.append(-1);
            return LibrarySync::Login{user, QStringLiteral("bad-login-%1").arg(attempt)};
        };
        sync.loginWorked = [&](const QString&, const LibrarySync::Login&) { told = true; };
    });
    QCOMPARE(failed.result, SyncOutcome::Result::Failed);
    QVERIFY2(failed.failure.contains(LibrarySync::shown(remote)), qPrintable(failed.failure));
    QVERIFY2(failed.failure.contains(cause), qPrintable(failed.failure));
    QVERIFY2(!failed.failure.contains(QLatin1String("s3cret")) &&
                 !failed.failure.contains(QLatin1String("bad-login")),
             qPrintable(failed.failure));
    QCOMPARE(attempts, asked);
    QVERIFY(!told);
    QCOMPARE(a.everything(), before);
    QCOMPARE(a.head(), head);
    QVERIFY(QDir(plain.path()).isEmpty());
}

// Over ssh, with a server of the test's own and ~/.ssh in a temporary HOME.
void TestSync::overSsh() {
    if (!QFile::exists(QStringLiteral("/usr/sbin/sshd")))
        QSKIP("no sshd (openssh-server)");
    if (::geteuid() == 0 && !QDir().mkpath(QStringLiteral("/run/sshd")))
        QSKIP("sshd's privilege separation folder cannot be made");
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString ssh = home + QStringLiteral("/.ssh/");
    const QString knownHosts = ssh + QStringLiteral("known_hosts");
    const auto keygen = [](const QString& file) {
        return run(QStringLiteral("ssh-keygen"),
                   {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                    QStringLiteral("-N"), QString(), QStringLiteral("-f"), file});
    };
    QVERIFY(QDir().mkpath(ssh));
    QVERIFY(keygen(dir.filePath(QStringLiteral("host"))));
    QVERIFY(keygen(dir.filePath(QStringLiteral("other host"))));
    QVERIFY(keygen(ssh + QStringLiteral("id_ed25519")));
    QVERIFY(QFile::copy(ssh + QStringLiteral("id_ed25519.pub"),
                        dir.filePath(QStringLiteral("authorized_keys"))));
    const int port = freePort();
    QFile config(dir.filePath(QStringLiteral("sshd_config")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\n"
                                "AuthorizedKeysFile %3\nPidFile none\nUsePAM no\nStrictModes no\n"
                                "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                "PermitRootLogin prohibit-password\n")
                     .arg(port)
                     .arg(dir.filePath(QStringLiteral("host")),
                          dir.filePath(QStringLiteral("authorized_keys")))
                     .toUtf8());
    config.close();
    Server sshd;
    if (port == 0 ||
        !sshd.start({"/usr/sbin/sshd", "-D", "-e", "-f", QFile::encodeName(config.fileName())},
                    dir.filePath(QStringLiteral("sshd.log"))) ||
        !listening(port))
        QSKIP("sshd cannot start");
    const Environment restored;
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("SSH_AUTH_SOCK");

    QTemporaryDir served;
    const QString bare = served.filePath(QStringLiteral("remote.git"));
    QVERIFY(run(QStringLiteral("git"),
                {QStringLiteral("init"), QStringLiteral("--bare"), QStringLiteral("-q"), bare}));
    const QString remote = QStringLiteral("ssh://127.0.0.1:%1%2").arg(port).arg(bare);
    const QString remoteMain =
        QStringLiteral("git --git-dir='%1' rev-parse -q --verify main").arg(bare);
    Side a;
    Side b;
    a.init(QStringLiteral("ann@deska"));
    b.init(QStringLiteral("bea@deskb"));
    a.change({{QStringLiteral("S/a.code"), "a"}});
    const QString hostName = QStringLiteral("[127.0.0.1]:%1").arg(port);
    const QString fingerprint =
        commandOutput(
            QStringLiteral("ssh-keygen -lf '%1'").arg(dir.filePath(QStringLiteral("host.pub"))))
            .section(QLatin1Char(' '), 1, 1);
    QStringList asked;
    const auto trusting = [&](bool answer) {
        return [&asked, answer](LibrarySync& sync) {
            sync.trustUnknownHost = [&asked, answer](const QString& host, const QString& type,
                                                     const QString& shown) {
                asked.append(host + QLatin1Char(' ') + type + QLatin1Char(' ') + shown);
                return answer;
            };
        };
    };
    const QString question = hostName + QStringLiteral(" ssh-ed25519 ") + fingerprint;

    // Declined: nothing is sent and known_hosts is not made.
    SyncOutcome outcome = a.sync(remote, {}, 0, trusting(false));
    QCOMPARE(outcome.result, SyncOutcome::Result::Failed);
    QVERIFY2(outcome.failure.contains(QLatin1String("not trusted")), qPrintable(outcome.failure));
    QCOMPARE(asked, QStringList{question});
    QCOMPARE(commandOutput(remoteMain), QString());
    QVERIFY(!QFile::exists(knownHosts));

    // Trusted: the host is added, in a file only its owner reads, and the sync goes through;
    // a line ssh added while the question was open stays.
    asked.clear();
    const QByteArray addedMeanwhile =
        "meanwhile.example ssh-ed25519 "
        "AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl\n";
    outcome = a.sync(remote, {}, 0, [&](LibrarySync& sync) {
        trusting(true)(sync);
        sync.trustUnknownHost = [&knownHosts, &addedMeanwhile, trust = sync.trustUnknownHost](
                                    const QString& host, const QString& type,
                                    const QString& shown) {
            QFile hosts(knownHosts);
            if (hosts.open(QIODevice::Append))
                hosts.write(addedMeanwhile);
            hosts.close();
            hosts.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            return trust(host, type, shown);
        };
    });
    QVERIFY2(outcome.ok(), qPrintable(describe(outcome)));
    QCOMPARE(asked, QStringList{question});
    QCOMPARE(commandOutput(remoteMain), a.head());
    struct stat info {};
    QVERIFY(::stat(QFile::encodeName(knownHosts).constData(), &info) == 0 &&
            (info.st_mode & 0777) == 0600);
    QVERIFY(commandOutput(QStringLiteral("cat '%1'").arg(knownHosts))
                .startsWith(QString::fromLatin1(addedMeanwhile.trimmed())));
    // ssh itself finds the host there, hashed or not, and so does the next sync, without asking.
    QVERIFY(commandOutput(QStringLiteral("ssh-keygen -F '%1' -f '%2'").arg(hostName, knownHosts))
                .contains(QLatin1String("ssh-ed25519")));
    QVERIFY(run(QStringLiteral("ssh-keygen"),
                {QStringLiteral("-q"), QStringLiteral("-H"), QStringLiteral("-f"), knownHosts}));
    asked.clear();
    outcome = b.sync(remote, {}, 0, trusting(false));
    QVERIFY2(outcome.ok(), qPrintable(describe(outcome)));
    QVERIFY(asked.isEmpty());
    QCOMPARE(b.snippets(), a.snippets());

    // Faults a user meets: each fails, unasked, with the remote as it was.
    const QString head = a.head();
    a.change({{QStringLiteral("S/a.code"), "a2"}});
    QFile hosts(knownHosts);
    QVERIFY(hosts.open(QIODevice::ReadOnly));
    const QByteArray trusted = hosts.readAll();
    hosts.close();
    const QString otherKey = commandOutput(
        QStringLiteral("cat '%1'").arg(dir.filePath(QStringLiteral("other host.pub"))));
    const struct {
        const char* fault;
        QString remote;
        const char* cause;
    } faults[] = {
        {"changed host key", remote, "not the one ~/.ssh/known_hosts holds"},
        {"wrong path", QStringLiteral("ssh://127.0.0.1:%1/nowhere.git").arg(port), "no repository"},
        {"refused key", remote, "refused the ssh keys offered (~/.ssh/id_ed25519)"},
    };
    for (const auto& fault : faults) {
        QFile write(knownHosts);
        QVERIFY(write.open(QIODevice::WriteOnly | QIODevice::Truncate));
        write.write(qstrcmp(fault.fault, "changed host key") == 0
                        ? (hostName + QLatin1Char(' ') + otherKey.section(QLatin1Char(' '), 0, 1))
                                  .toUtf8() +
                              '\n'
                        : trusted);
        write.close();
        if (qstrcmp(fault.fault, "refused key") == 0) {
            QVERIFY(QFile::remove(ssh + QStringLiteral("id_ed25519")) &&
                    QFile::remove(ssh + QStringLiteral("id_ed25519.pub")));
            QVERIFY(keygen(ssh + QStringLiteral("id_ed25519")));
        }
        asked.clear();
        outcome = a.sync(fault.remote, {}, 0, trusting(true));
        QCOMPARE(outcome.result, SyncOutcome::Result::Failed);
        QVERIFY2(outcome.failure.contains(fault.remote) && outcome.failure.contains(fault.cause),
                 qPrintable(QLatin1String(fault.fault) + QLatin1String(": ") + outcome.failure));
        QVERIFY(asked.isEmpty());
        QCOMPARE(commandOutput(remoteMain), head);
    }
    QVERIFY(fsckStrict(bare));
}

// Remotes that stall, redirect or hold secrets, against servers of the test's own: nothing
// hangs, no login goes where it should not, and no secret is ever shown.
void TestSync::network_data() {
    QTest::addColumn<QString>("remote");    // %silent, %refusing, %redirect: the servers' ports
    QTest::addColumn<int>("stallMs");       // how long the sync may hear nothing
    QTest::addColumn<int>("cancelAfterMs"); // -1: never cancelled
    QTest::addColumn<QString>("cause");     // empty: cancelled
    QTest::addColumn<QString>("secret");    // never in a message, nor sent to any server

    QTest::newRow("silent git:// server")
        << QStringLiteral("git://127.0.0.1:%silent/lib.git") << 1000 << -1
        << "sent nothing for 1 seconds" << QString();
    QTest::newRow("silent http server") << QStringLiteral("http://127.0.0.1:%silent/lib.git")
                                        << 1000 << -1 << "sent nothing" << QString();
    QTest::newRow("silent ssh server") << QStringLiteral("ssh://git@127.0.0.1:%silent/lib.git")
                                       << 1000 << -1 << "sent nothing" << QString();
    QTest::newRow("silent git:// server, cancelled")
        << QStringLiteral("git://127.0.0.1:%silent/lib.git") << 60000 << 300 << QString()
        << QString();
    QTest::newRow("silent http server, cancelled")
        << QStringLiteral("http://127.0.0.1:%silent/lib.git") << 60000 << 300 << QString()
        << QString();
    QTest::newRow("redirect to another host")
        << QStringLiteral("http://127.0.0.1:%redirect/lib.git") << 60000 << -1
        << "another host (localhost)" << QString();
    QTest::newRow("token in the URL")
        << QStringLiteral("https://tok3nXYZ@127.0.0.1:%closed/lib.git") << 60000 << -1
        << "did not answer"
        << "tok3nXYZ";
    QTest::newRow("plain http login")
        << QStringLiteral("http://ann:s3cretXYZ@127.0.0.1:%refusing/lib.git") << 60000 << -1
        << "plain http"
        << "s3cretXYZ";
}

void TestSync::network() {
    QFETCH(QString, remote);
    QFETCH(int, stallMs);
    QFETCH(int, cancelAfterMs);
    QFETCH(QString, cause);
    QFETCH(QString, secret);
    TestServer silent([](const QByteArray&) { return QByteArray(); });
    TestServer refusing([](const QByteArray&) { return Refusal; });
    TestServer redirect([&](const QByteArray& request) {
        const QByteArray path = request.split(' ').value(1);
        return "HTTP/1.1 302 Found\r\nLocation: http://localhost:" +
               QByteArray::number(refusing.port) + path +
               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    });
    remote.replace(QLatin1String("%silent"), QString::number(silent.port))
        .replace(QLatin1String("%refusing"), QString::number(refusing.port))
        .replace(QLatin1String("%redirect"), QString::number(redirect.port))
        .replace(QLatin1String("%closed"), QString::number(freePort()));
    Side a;
    a.init(QStringLiteral("ann@deska"));
    a.change({{QStringLiteral("S/a.code"), "a"}});
    const Snippets before = a.everything();
    const QString head = a.head();
    QStringList shown;
    QElapsedTimer cancelled;
    std::mutex canceller;
    std::atomic<bool>* cancelling = nullptr;
    std::thread cancelLater;
    const SyncOutcome outcome = a.sync(
        remote,
        [&](LibrarySync::Step step, std::atomic<bool>& cancel) {
            if (step != LibrarySync::Step::Fetch || cancelAfterMs < 0)
                return;
            cancelling = &cancel;
            cancelLater = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(cancelAfterMs));
                const std::lock_guard guard(canceller);
                if (cancelling) {
                    cancelled.start();
                    *cancelling = true;
                }
            });
        },
        0,
        [&](LibrarySync& sync) {
            sync.stallTimeout = std::chrono::milliseconds(stallMs);
            sync.askLogin = [&](const QString& shownRemote, const QString& user, int) {
                shown << shownRemote << user;
                return LibrarySync::Login{QStringLiteral("ann"), QStringLiteral("typed")};
            };
            sync.trustUnknownHost = [](const QString&, const QString&, const QString&) {
                return true;
            };
        });
    {
        const std::lock_guard guard(canceller);
        cancelling = nullptr;
    }
    if (cancelLater.joinable())
        cancelLater.join();
    if (cause.isEmpty()) {
        QCOMPARE(outcome.result, SyncOutcome::Result::Cancelled);
        QVERIFY2(cancelled.elapsed() < 1000, qPrintable(QString::number(cancelled.elapsed())));
    } else {
        QCOMPARE(outcome.result, SyncOutcome::Result::Failed);
        QVERIFY2(outcome.failure.contains(cause), qPrintable(outcome.failure));
    }
    // No login was asked for, or sent to any of the servers.
    QCOMPARE(shown, QStringList());
    QVERIFY(!(silent.requests() + refusing.requests() + redirect.requests())
                 .contains("Authorization:"));
    if (!secret.isEmpty()) {
        QVERIFY2(!outcome.failure.contains(secret), qPrintable(outcome.failure));
        QVERIFY(!LibrarySync::shown(remote).contains(secret));
        QVERIFY(!(silent.requests() + refusing.requests()).contains(secret.toUtf8()));
    }
    QCOMPARE(a.everything(), before);
    QCOMPARE(a.head(), head);
    QVERIFY(fsckStrict(a.git()));
}

// Quitting while a sync waits on a silent remote: commands are recorded meanwhile, the program
// ends at once, and the next start finds no lock left behind.
void TestSync::quitWhileTheRemoteIsSilent() {
    TestServer silent([](const QByteArray&) { return QByteArray(); });
    Side a;
    a.init(QStringLiteral("ann@deska"));
    a.change({{QStringLiteral("S/a.code"), "a"}});
    QElapsedTimer quitting;
    {
        History history(a.library(), a.git());
        QVERIFY(history.waitForIdle(Wait));
        QVERIFY(history.startSync(QStringLiteral("git://127.0.0.1:%1/lib.git").arg(silent.port)));
        QTRY_VERIFY(history.syncProgress().started);
        a.put(QStringLiteral("S/a.code"), "saved while syncing");
        history.recordCommand(History::Action::Save, QStringLiteral("S/a.code"),
                              "saved while syncing");
        QTRY_COMPARE_WITH_TIMEOUT(
            commandOutput(QStringLiteral("git --git-dir='%1' show main:S/a.code").arg(a.git())),
            QStringLiteral("saved while syncing"), Wait);
        QVERIFY(history.isSyncing());
        quitting.start();
    }
    QVERIFY2(quitting.elapsed() < 2000, qPrintable(QString::number(quitting.elapsed())));
    History again(a.library(), a.git());
    QVERIFY(again.waitForIdle(Wait));
    QVERIFY(again.isOn());
    QCOMPARE(again.takeReport(), QString());
    QVERIFY(fsckStrict(a.git()));
}

// The settings file is plain text: a secret written into the address never reaches it.
void TestSync::settingsHoldNoSecret_data() {
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("kept");
    QTest::newRow("password") << "https://ann:pa55XYZ@example.org/lib.git"
                              << "https://example.org/lib.git";
    QTest::newRow("token as the user") << "https://t0kenXYZ@example.org/lib.git"
                                       << "https://example.org/lib.git";
    QTest::newRow("ssh password") << "ssh://git:pa55XYZ@example.org/lib.git"
                                  << "ssh://git@example.org/lib.git";
}

void TestSync::settingsHoldNoSecret() {
    QFETCH(QString, remote);
    QFETCH(QString, kept);
    SyncSettings settings;
    settings.remote = remote;
    QVERIFY(settings.save());
    QCOMPARE(SyncSettings::load().remote, kept);
    QDirIterator files(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains("XYZ"), qPrintable(file.fileName()));
    }
}

QTEST_GUILESS_MAIN(TestSync)
#include "test_sync.moc"
