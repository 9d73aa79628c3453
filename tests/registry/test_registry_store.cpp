// The relay register's store, the same cases on SQLite and on a real
// PostgreSQL server (Debian's, started for this test program).
#include "registry/ChangeControl.h"
#include "registry/JournalStore.h"
#include "registry/RegistryLocation.h"
#include "registry/RegistryRoles.h"
#include "registry/RegistryStore.h"
#include "registry/RegistryViews.h"
#include "registry/SettingsContent.h"
#include "support/PostgresServer.h"
#include "support/QtPrinters.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimeZone>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#  include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#  include <sys/mount.h>
#endif

using namespace miv;

namespace {

enum class Backend { Sqlite, Postgresql };

PostgresServer &server()
{
    static PostgresServer instance;
    return instance;
}

SettingsRecord relayRecord(quint16 factory, quint8 address, quint16 ratio = 10,
                           const QString &port = QStringLiteral("ttyUSB0"))
{
    SettingsRecord record;
    record.port = port;
    record.address = address;
    record.factoryNumber = factory;
    record.typeCode = 4;
    record.deviceName = QStringLiteral("МИВ-04    ");
    record.softwareVersion = 7130;
    for (quint16 reg = 0x50; reg <= 0x5B; ++reg)
        record.registers[reg] = 20;
    record.registers[0x50] = ratio; // row 0, the ratio
    record.registers[0x51] = 250; // row 1: 25.0 at ratio 10
    record.registers[0x80] = 0x0007;
    record.registers[0x81] = 0x0003; // bit 0 is no setting on type 4
    return record;
}

RecordingContext at(int minute)
{
    RecordingContext context;
    context.time = QDateTime(QDate(2026, 12, 8), QTime(10, minute), QTimeZone::utc());
    context.user = QStringLiteral("engineer");
    context.programVersion = QStringLiteral("1.1");
    return context;
}

const QStringList keptTables = {"snapshots",       "approvals", "journal_reads",
                                "journal_entries", "proposals", "signoffs"};

// Takes a register of the fourth version back to the third, as one made
// before it would be.
void undoVersion4(QSqlQuery &query, bool sqlite)
{
    QStringList statements;
    if (sqlite) {
        for (const QString &table : keptTables)
            statements << "DROP TRIGGER " + table + "_kept_update"
                       << "DROP TRIGGER " + table + "_kept_delete";
    } else {
        statements << "DROP FUNCTION miv_refuse_change() CASCADE"
                   << "DROP FUNCTION miv_stamp() CASCADE";
        for (const char *function : {"miv_confirm", "miv_reject", "miv_lock", "miv_unlock"})
            statements << QStringLiteral("DROP FUNCTION %1").arg(QLatin1String(function));
    }
    statements << "DROP TABLE signoffs"
               << "DROP TABLE proposals";
    for (const char *table : {"snapshots", "approvals", "journal_reads"})
        statements << QStringLiteral("ALTER TABLE %1 DROP COLUMN recorded_by").arg(table)
                   << QStringLiteral("ALTER TABLE %1 DROP COLUMN recorded_at").arg(table);
    for (const QString &statement : statements)
        ASSERT_TRUE(query.exec(statement))
                << statement.toStdString() << ": " << query.lastError().text().toStdString();
}

class RegistryStoreTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        static int databases = 0;
        if (GetParam() == Backend::Sqlite) {
            ASSERT_TRUE(folder.isValid());
            location = *RegistryLocation::parse(
                    folder.filePath(QStringLiteral("sub/registry.sqlite")));
        } else {
            ASSERT_TRUE(server().isRunning()) << server().errorText().toStdString();
            const QString name = QStringLiteral("register%1").arg(++databases);
            ASSERT_TRUE(server().createDatabase(name)) << server().errorText().toStdString();
            qputenv("PGPASSWORD", PostgresServer::password.toUtf8());
            location = *RegistryLocation::parse(server().url(name));
        }
        store = std::make_unique<RegistryStore>(location);
        ASSERT_TRUE(store->open()) << store->error().toStdString();
    }

    RecordOutcome record(const SettingsRecord &settings, int minute = 0)
    {
        return store->recordSettings(settings, at(minute), u'.');
    }

    qint64 relayId(quint16 factory)
    {
        const auto relays = store->relays(factory);
        return relays && relays->size() == 1 ? relays->front().id : 0;
    }

    QTemporaryDir folder;
    RegistryLocation location;
    std::unique_ptr<RegistryStore> store;
};

TEST_P(RegistryStoreTest, identicalContentsAreStoredOnce_andHistoryNamesTheChangedRows)
{
    ASSERT_TRUE(record(relayRecord(1001, 1), 1).recorded);
    ASSERT_TRUE(record(relayRecord(1001, 1), 2).recorded);
    SettingsRecord changed = relayRecord(1001, 1);
    changed.registers[0x53] = 25; // row 3, resolution .1
    changed.kind = SettingsKind::AsLeft;
    ASSERT_TRUE(record(changed, 3).recorded);

    const auto history = store->history(relayId(1001));
    ASSERT_TRUE(history) << store->error().toStdString();
    ASSERT_EQ(history->size(), 3);
    EXPECT_EQ((*history)[0].contentId, (*history)[1].contentId);
    EXPECT_NE((*history)[1].contentId, (*history)[2].contentId);
    EXPECT_EQ((*history)[2].kind, SettingsKind::AsLeft);
    EXPECT_EQ((*history)[2].user, QStringLiteral("engineer"));
    // Raw values as read, but of the switch words only the bits that are settings.
    changed.registers[0x81] = 0x0002;
    EXPECT_EQ((*history)[2].registers, changed.registers);
    const auto changes =
            SettingsContent::changes((*history)[1].registers, (*history)[2].registers, 4, u'.');
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].row, 3);
    EXPECT_EQ(changes[0].before, QStringLiteral("2.0"));
    EXPECT_EQ(changes[0].after, QStringLiteral("2.5"));
    QSqlQuery count(store->database());
    ASSERT_TRUE(count.exec(QStringLiteral("SELECT COUNT(*) FROM settings_contents"))
                && count.next());
    EXPECT_EQ(count.value(0).toInt(), 2);
}

TEST_P(RegistryStoreTest, approval_comparesEveryRecord_andTheEarlierApprovalStays)
{
    EXPECT_EQ(record(relayRecord(1001, 1)).approval, RecordOutcome::Approval::None);
    const qint64 relay = relayId(1001);
    // The bit that is no setting of a type-4 relay never makes a difference.
    SettingsRecord approved = relayRecord(1001, 1);
    approved.registers[0x81] = 0x0002;
    ASSERT_TRUE(store->approve(relay, approved.registers, QStringLiteral("a.miv"),
                               QStringLiteral("пусконаладка"), at(1)));
    EXPECT_EQ(record(relayRecord(1001, 1), 2).approval, RecordOutcome::Approval::Same);

    const RecordOutcome differing = record(relayRecord(1001, 1, 30), 3);
    ASSERT_EQ(differing.approval, RecordOutcome::Approval::Differs);
    // Row 0, and rows 1 and 2, whose resolution follows it: approved → actual.
    ASSERT_EQ(differing.differences.size(), 3);
    EXPECT_EQ(differing.differences[0],
              (SettingsChange{0, QStringLiteral("Коэффициент трансформации"), QStringLiteral("10"),
                              QStringLiteral("30")}));
    EXPECT_EQ(differing.differences[1].before, QStringLiteral("25.0"));
    EXPECT_EQ(differing.differences[1].after, QStringLiteral("250"));
    EXPECT_EQ(store->relays(1001)->front().approval, RecordOutcome::Approval::Differs);

    const auto last = store->history(relay)->back();
    ASSERT_TRUE(store->approve(relay, last.registers, QStringLiteral("snapshot"), {}, at(4)));
    EXPECT_EQ(store->approvals(relay)->size(), 2);
    EXPECT_EQ(store->approvedSettings(relay)->value().contentId, last.contentId);
    EXPECT_EQ(store->relays(1001)->front().approval, RecordOutcome::Approval::Same);
}

TEST_P(RegistryStoreTest, aMovedRelayIsTheSame_anotherAtAKnownAddressIsAReplacement)
{
    ASSERT_TRUE(record(relayRecord(1001, 1), 1).recorded);
    EXPECT_FALSE(record(relayRecord(1001, 5), 2).replacedFactoryNumber);
    EXPECT_FALSE(
            record(relayRecord(1001, 5, 10, QStringLiteral("ttyUSB1")), 3).replacedFactoryNumber);
    EXPECT_EQ(store->relays()->size(), 1);

    EXPECT_EQ(record(relayRecord(2002, 5, 10, QStringLiteral("ttyUSB1")), 4).replacedFactoryNumber,
              quint16(1001));
    // Seen there again, it replaces nobody.
    EXPECT_FALSE(
            record(relayRecord(2002, 5, 10, QStringLiteral("ttyUSB1")), 5).replacedFactoryNumber);
    const auto relays = store->relays();
    ASSERT_EQ(relays->size(), 2);
    EXPECT_EQ(relays->front().lastPort, QStringLiteral("ttyUSB1"));
    EXPECT_EQ(relays->front().lastAddress, 5);
}

TEST_P(RegistryStoreTest, softwareVersionsAndTagAreKept)
{
    record(relayRecord(1001, 1), 1);
    SettingsRecord updated = relayRecord(1001, 1);
    updated.softwareVersion = 7200;
    record(updated, 2);
    record(updated, 3);
    const qint64 relay = relayId(1001);
    const auto versions = store->softwareVersions(relay);
    ASSERT_EQ(versions->size(), 2);
    EXPECT_EQ((*versions)[1].version, 7200);
    ASSERT_TRUE(store->setTag(relay, QStringLiteral("Насос Н-3, РУ-0,4 кВ, ячейка 12")));
    EXPECT_EQ(store->relays(1001)->front().tag, QStringLiteral("Насос Н-3, РУ-0,4 кВ, ячейка 12"));
    EXPECT_FALSE(store->setTag(relay + 100, QStringLiteral("x")));
}

TEST_P(RegistryStoreTest, aNewerSchemaIsRefusedNamingItsVersion)
{
    QSqlQuery query(store->database());
    ASSERT_TRUE(query.exec(QStringLiteral("UPDATE schema_version SET version = 99")));
    RegistryStore newer(location);
    EXPECT_FALSE(newer.open());
    EXPECT_TRUE(newer.error().contains(QStringLiteral("версии 99"))) << newer.error().toStdString();
    // Opening again never migrates a database twice.
    ASSERT_TRUE(query.exec(QStringLiteral("UPDATE schema_version SET version = %1")
                                   .arg(RegistryStore::knownSchemaVersion())));
    RegistryStore again(location);
    EXPECT_TRUE(again.open()) << again.error().toStdString();
    EXPECT_EQ(again.schemaVersion(), RegistryStore::knownSchemaVersion());
}

TEST_P(RegistryStoreTest, aFailedSnapshotLeavesNothingOfIt)
{
    ASSERT_TRUE(record(relayRecord(1001, 1), 1).recorded);
    // The last statement of a replaced relay's snapshot fails: the relay, the
    // content and the snapshot made before it in the transaction go back.
    QSqlQuery query(store->database());
    ASSERT_TRUE(query.exec(QStringLiteral("DROP TABLE replacements")));
    const RecordOutcome failed = record(relayRecord(2002, 1, 30), 2);
    EXPECT_FALSE(failed.recorded);
    EXPECT_FALSE(failed.failure.isEmpty());
    EXPECT_EQ(store->relays()->size(), 1);
    for (const char *table : {"settings_contents", "snapshots", "software_versions"}) {
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table))
                    && query.next());
        EXPECT_EQ(query.value(0).toInt(), 1) << table;
    }
}

// A register of the second version gets, on opening, its journal entries
// numbered relay by relay in the order they were recorded, and the index of
// their PC's time by relay; the next entries are numbered on from there.
TEST_P(RegistryStoreTest, aSecondVersionRegisterNumbersItsJournalEntries)
{
    {
        JournalStore journal(*store);
        const auto read = [&journal](quint16 factory, std::initializer_list<char> names) {
            JournalRecord record;
            record.factoryNumber = factory;
            record.typeCode = 4;
            record.deviceName = QStringLiteral("МИВ-04");
            for (char name : names)
                record.entries << QByteArray(1, '\x01') + QByteArray(7, '\0') + QByteArray(1, name)
                                + QByteArray(13, '\0');
            return journal.addRead(record, at(1));
        };
        ASSERT_EQ(read(1001, {'a', 'b', 'c'}), 3);
        ASSERT_EQ(read(2002, {'x', 'y'}), 2);
        ASSERT_EQ(read(1001, {'a', 'b', 'c', 'd', 'e'}), 2);
        QSqlQuery query(store->database());
        undoVersion4(query, GetParam() == Backend::Sqlite);
        for (const char *statement : {"DROP INDEX journal_entries_relay_time",
                                      "ALTER TABLE journal_entries DROP COLUMN number",
                                      "UPDATE schema_version SET version = 2"})
            ASSERT_TRUE(query.exec(QString::fromUtf8(statement))) << statement;
    }
    store.reset();
    const auto numbers = [](RegistryStore &opened, quint16 factory) {
        const auto entries =
                JournalStore(opened).relayEntries(opened.relays(factory)->front().id, {}, {});
        QList<qint64> list;
        for (const ArchivedJournalEntry &entry : entries.value_or(QList<ArchivedJournalEntry>{}))
            list << entry.number;
        return list;
    };
    if (GetParam() == Backend::Sqlite) {
        // Only read (as on a read-only disk): numbered all the same, the file left as it was.
        QFile file(location.filePath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        RegistryStore reader(location);
        reader.setReadOnly(true);
        ASSERT_TRUE(reader.open()) << reader.error().toStdString();
        EXPECT_EQ(numbers(reader, 1001), (QList<qint64>{1, 2, 3, 4, 5}));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
    }

    RegistryStore reopened(location);
    ASSERT_TRUE(reopened.open()) << reopened.error().toStdString();
    EXPECT_EQ(numbers(reopened, 1001), (QList<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(numbers(reopened, 2002), (QList<qint64>{1, 2}));
    QSqlQuery again(reopened.database());
    EXPECT_FALSE(again.exec(QStringLiteral(
            "CREATE INDEX journal_entries_relay_time ON journal_entries (relay_id, pc_time)")))
            << "the index is there";
}

// A recorded row is never changed or removed, not even by the register's
// owner with a tool of his own.
TEST_P(RegistryStoreTest, aRecordedRowIsNeverChangedOrRemoved)
{
    ASSERT_TRUE(record(relayRecord(1001, 1), 1).recorded);
    ASSERT_TRUE(store->approve(relayId(1001), relayRecord(1001, 1).registers, "f", "", at(2)));
    QSqlQuery query(store->database());
    for (const char *statement : {"UPDATE snapshots SET note = 'x'", "DELETE FROM snapshots",
                                  "UPDATE approvals SET note = 'x'", "DELETE FROM approvals"}) {
        EXPECT_FALSE(query.exec(QString::fromUtf8(statement))) << statement;
        EXPECT_TRUE(query.lastError().text().contains(QStringLiteral("Записи реестра реле")))
                << query.lastError().text().toStdString();
    }
    EXPECT_EQ(store->history(relayId(1001))->size(), 2);
    // What is shown beside the PC's user: the server's role, or "не проверено".
    const RegistrySnapshot first = store->history(relayId(1001))->front();
    if (GetParam() == Backend::Sqlite) {
        EXPECT_EQ(first.recordedBy, QStringLiteral("engineer"));
        EXPECT_EQ(RegistryViews::historyFields({first, {}, true})[3],
                  QStringLiteral("engineer (не проверено)"));
    } else {
        EXPECT_EQ(first.recordedBy, PostgresServer::user);
        EXPECT_EQ(RegistryViews::historyFields({first, {}, true})[3],
                  QStringLiteral("miv (ОС: engineer)"));
    }
}

// At one seat the same rules hold against the PC's user.
TEST_P(RegistryStoreTest, theAuthorOfAProposalNeverConfirmsIt)
{
    ASSERT_TRUE(record(relayRecord(1001, 1), 1).recorded);
    ChangeControl control(*store);
    const auto proposal = control.propose(relayId(1001), relayRecord(1001, 1, 20).registers, {},
                                          "f.ini", "ТО", at(2));
    ASSERT_TRUE(proposal) << control.error().toStdString();
    EXPECT_EQ(control.proposal(*proposal)->state, RegistryProposal::State::Pending);
    if (GetParam() == Backend::Sqlite) {
        EXPECT_FALSE(control.confirm(*proposal, at(3))) << "the same user";
        RecordingContext other = at(3);
        other.user = QStringLiteral("approver");
        EXPECT_TRUE(control.confirm(*proposal, other)) << control.error().toStdString();
    } else {
        EXPECT_FALSE(control.confirm(*proposal, at(3))) << "the owner proposed it";
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, RegistryStoreTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgresql),
                         [](const ::testing::TestParamInfo<Backend> &backend) {
                             return backend.param == Backend::Sqlite ? "SQLite" : "PostgreSQL";
                         });

// ---- What only one of the two can go through ---------------------------

// The bytes of a file, for telling that it was left as it was.
QByteArray digestOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
            ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
            : QByteArray();
}

// A SQLite file made by another program: its statements run in SQLite's own
// journal mode, the file closed.
void makeDatabase(const QString &path, const QStringList &statements)
{
    {
        QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (const QString &statement : statements)
            ASSERT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

TEST(RegistrySqliteFile, tablesOnlyInAnEmptyFileOrARegister_anotherProgramsIsKeptToTheByte)
{
    const struct
    {
        QStringList statements; // none: a file of no bytes
        QString refusalNames; // empty: the file becomes a register
    } cases[] = {
            {{}, {}},
            {{QStringLiteral("PRAGMA user_version = 3")}, {}},
            {{QStringLiteral("CREATE TABLE orders (id INTEGER)"),
              QStringLiteral("CREATE TABLE customers (id INTEGER)"),
              QStringLiteral("INSERT INTO orders VALUES (1)")},
             QStringLiteral("таблицы customers, orders")},
            // A table of the same name is not a register.
            {{QStringLiteral("CREATE TABLE schema_version (version INTEGER)"),
              QStringLiteral("INSERT INTO schema_version VALUES (2)")},
             QStringLiteral("таблицы schema_version")},
            {{QStringLiteral("CREATE TABLE relays (id INTEGER)"),
              QStringLiteral("CREATE VIEW seen AS SELECT id FROM relays")},
             QStringLiteral("таблицы relays, seen")},
    };
    for (const auto &c : cases) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("other.sqlite"));
        QFile empty(path);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        if (!c.statements.isEmpty())
            makeDatabase(path, c.statements);
        const QByteArray before = digestOf(path);
        for (const bool readOnly : {true, false}) {
            RegistryStore store(*RegistryLocation::parse(path));
            store.setReadOnly(readOnly);
            if (c.refusalNames.isEmpty()) {
                EXPECT_TRUE(store.open()) << store.error().toStdString();
                continue;
            }
            EXPECT_FALSE(store.open());
            EXPECT_TRUE(store.error().contains(QStringLiteral("не является базой реестра реле"))
                        && store.error().endsWith(c.refusalNames + u')'))
                    << store.error().toStdString();
            EXPECT_EQ(digestOf(path), before) << c.refusalNames.toStdString();
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
                      QStringList{QStringLiteral("other.sqlite")});
        }
        if (c.refusalNames.isEmpty()) {
            // The reader left the file empty; the writer made the register.
            RegistryStore made(*RegistryLocation::parse(path));
            made.setReadOnly(true);
            ASSERT_TRUE(made.open()) << made.error().toStdString();
            EXPECT_EQ(made.relays()->size(), 0);
            EXPECT_TRUE(made.database().tables().contains(QStringLiteral("relays")));
        }
    }
}

TEST(RegistrySqliteFile, aRegisterNotMadeYetReadsEmptyAndIsNotMade)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sub/registry.sqlite"));
    RegistryStore reader(*RegistryLocation::parse(path));
    reader.setReadOnly(true);
    const auto relays = reader.relays();
    ASSERT_TRUE(relays) << reader.error().toStdString();
    EXPECT_TRUE(relays->isEmpty());
    EXPECT_FALSE(reader.recordSettings(relayRecord(1001, 1), at(0), u'.').recorded);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("sub"))));
}

#ifdef Q_OS_LINUX
// A small disk of its own (tmpfs) mounted over a scratch folder, made
// read-only or filled up; only the superuser may mount one.
class ScratchDisk
{
public:
    ScratchDisk()
    {
        m_mounted = m_folder.isValid()
                && ::mount("tmpfs", m_folder.path().toLocal8Bit().constData(), "tmpfs", 0,
                           "size=4m")
                        == 0;
    }
    ~ScratchDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_mounted; }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }
    bool makeReadOnly()
    {
        return ::mount("tmpfs", m_folder.path().toLocal8Bit().constData(), "tmpfs",
                       MS_REMOUNT | MS_RDONLY, "size=4m")
                == 0;
    }
    // Writes a file until the disk has no block left.
    bool fill()
    {
        QFile filler(filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) { }
        return errno == ENOSPC;
    }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
};

// A register on a read-only or full disk is listed, and a write says why it
// cannot be made in the words of the audit log.
TEST(RegistrySqliteFile, onAReadOnlyOrFullDiskTheRegisterIsRead_aWriteSaysWhyNot)
{
    // The third: a register of the version before the journal's numbers.
    for (const auto &[full, older] : {std::pair{false, false}, {true, false}, {false, true}}) {
        ScratchDisk disk;
        if (!disk.isMounted())
            GTEST_SKIP() << "only the superuser mounts a scratch disk";
        const RegistryLocation location =
                *RegistryLocation::parse(disk.filePath(QStringLiteral("registry.sqlite")));
        {
            RegistryStore store(location);
            ASSERT_TRUE(store.recordSettings(relayRecord(1001, 1), at(0), u'.').recorded)
                    << store.error().toStdString();
            QSqlQuery query(store.database());
            if (older)
                undoVersion4(query, true);
            for (const char *statement : {"DROP INDEX journal_entries_relay_time",
                                          "ALTER TABLE journal_entries DROP COLUMN number",
                                          "UPDATE schema_version SET version = 2"})
                ASSERT_TRUE(!older || query.exec(QString::fromUtf8(statement))) << statement;
        }
        ASSERT_TRUE(full ? disk.fill() : disk.makeReadOnly());
        const QString reason = full ? QStringLiteral("на диске нет места")
                                    : QStringLiteral("диск только для чтения");

        RegistryStore reader(location);
        reader.setReadOnly(true);
        const auto relays = reader.relays();
        ASSERT_TRUE(relays) << reason.toStdString() << ": " << reader.error().toStdString();
        EXPECT_EQ(relays->size(), 1);
        EXPECT_TRUE(JournalStore(reader).relayEntries(relays->front().id, {}, {}))
                << reader.error().toStdString();
        RegistryStore writer(location);
        const RecordOutcome outcome = writer.recordSettings(relayRecord(1001, 1), at(1), u'.');
        EXPECT_FALSE(outcome.recorded);
        EXPECT_EQ(outcome.failure,
                  QStringLiteral("Базу реестра реле «%1» нельзя записать: %2")
                          .arg(location.displayName(), reason));
    }
}
#endif

TEST(RegistrySqliteFile, aFileThatIsNoDatabaseIsRefusedAndKept)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("registry.sqlite"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray text(4096, 'x');
    file.write(text);
    file.close();
    RegistryStore store(*RegistryLocation::parse(path));
    EXPECT_FALSE(store.open());
    EXPECT_TRUE(store.error().contains(QStringLiteral("не является базой реестра реле")))
            << store.error().toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);
}

TEST(RegistrySqliteFile, aWriterWaitsForTheLockAndThenSaysItIsTaken)
{
    QTemporaryDir folder;
    const RegistryLocation location =
            *RegistryLocation::parse(folder.filePath(QStringLiteral("registry.sqlite")));
    RegistryStore holder(location);
    ASSERT_TRUE(holder.open());
    QSqlQuery lock(holder.database());
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));

    RegistryStore writer(location);
    writer.setBusyTimeoutMs(200);
    const RecordOutcome outcome = writer.recordSettings(relayRecord(1001, 1), at(0), u'.');
    EXPECT_FALSE(outcome.recorded);
    EXPECT_TRUE(outcome.failure.contains(QStringLiteral("занята другой программой")))
            << outcome.failure.toStdString();
    ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
    EXPECT_TRUE(writer.recordSettings(relayRecord(1001, 1), at(0), u'.').recorded);
}

// Two people at their own seats: the server, not the program, says who
// recorded a row, and refuses the steps their roles do not give them.
class RegistryRolesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int databases = 0;
        ASSERT_TRUE(server().isRunning()) << server().errorText().toStdString();
        name = QStringLiteral("roles%1").arg(++databases);
        ASSERT_TRUE(server().createDatabase(name)) << server().errorText().toStdString();
        qputenv("PGPASSWORD", PostgresServer::password.toUtf8());
        for (const char *role : {"eng1", "appr1"})
            ASSERT_TRUE(server().createLoginRole(QLatin1String(role)))
                    << server().errorText().toStdString();
        owner = std::make_unique<RegistryStore>(*RegistryLocation::parse(server().url(name)));
        QString error;
        ASSERT_TRUE(RegistryRoles::setUp(*owner, &error)) << error.toStdString();
        ASSERT_TRUE(server().psql(name, PostgresServer::user,
                                  "GRANT miv_engineer TO eng1; GRANT miv_approver TO appr1"))
                << server().errorText().toStdString();
        engineer = std::make_unique<RegistryStore>(
                *RegistryLocation::parse(server().url(name, QStringLiteral("eng1"))));
        approver = std::make_unique<RegistryStore>(
                *RegistryLocation::parse(server().url(name, QStringLiteral("appr1"))));
    }

    QString name;
    std::unique_ptr<RegistryStore> owner, engineer, approver;
};

TEST_F(RegistryRolesTest, theServerNamesWhoRecorded_andRefusesWhatTheRoleDoesNotGive)
{
    QString error;
    EXPECT_EQ(RegistryRoles::setUp(*owner, &error), QStringList{})
            << "a second setup changes nothing";
    RecordingContext context = at(1);
    context.user = QStringLiteral("Administrator"); // the PC's word, kept beside
    ASSERT_TRUE(engineer->recordSettings(relayRecord(1001, 1), context, u'.').recorded)
            << engineer->error().toStdString();
    const RegistrySnapshot recorded = engineer->history(1)->front();
    EXPECT_EQ(recorded.recordedBy, QStringLiteral("eng1"));
    EXPECT_EQ(recorded.user, QStringLiteral("Administrator"));
    EXPECT_TRUE(recorded.recordedByVerified);
    EXPECT_EQ(*engineer->identity(QStringLiteral("Administrator")), QStringLiteral("eng1"));
    for (const char *refused :
         {"INSERT INTO approvals (relay_id, snapshot_id, approved_at, approved_by, source) "
          "VALUES (1, 1, '', 'eng1', 'x')",
          "UPDATE relays SET approval_id = 1", "UPDATE snapshots SET note = 'x'",
          "INSERT INTO signoffs (relay_id, meaning, os_user) VALUES (1, 'confirmed', 'x')",
          "SELECT miv_lock(1, '', 'x')"})
        EXPECT_FALSE(server().psql(name, QStringLiteral("eng1"), QLatin1String(refused)))
                << refused;
    EXPECT_TRUE(server().psql(name, QStringLiteral("eng1"),
                              "INSERT INTO signoffs (relay_id, meaning, os_user, recorded_by) "
                              "VALUES (1, 'verified', 'x', 'appr1')"))
            << server().errorText().toStdString();
    QSqlQuery query(owner->database());
    ASSERT_TRUE(query.exec("SELECT recorded_by FROM signoffs") && query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("eng1")) << "never the name sent";
    EXPECT_FALSE(server().psql(name, QStringLiteral("appr1"), "DELETE FROM signoffs"));
}

// An engineer proposes; neither he nor the approver who recorded the
// settings proposed may confirm them, not even with psql; another approver
// does, and the settings become the relay's approved ones.
TEST_F(RegistryRolesTest, aProposalIsConfirmedOnlyByAnotherApprover)
{
    ASSERT_TRUE(engineer->recordSettings(relayRecord(1001, 1), at(1), u'.').recorded);
    ASSERT_TRUE(approver->recordSettings(relayRecord(1001, 1, 30), at(2), u'.').recorded);
    ChangeControl proposing(*engineer);
    ChangeControl approving(*approver);
    const auto own =
            proposing.propose(1, relayRecord(1001, 1).registers, 1, "snapshot 1", "ТО", at(3));
    ASSERT_TRUE(own) << proposing.error().toStdString();
    const auto recordedByApprover =
            proposing.propose(1, relayRecord(1001, 1, 30).registers, 2, "snapshot 2", "ТО", at(4));
    ASSERT_TRUE(recordedByApprover) << proposing.error().toStdString();
    const auto byApprover =
            approving.propose(1, relayRecord(1001, 1, 40).registers, {}, "f.ini", "ТО", at(5));
    ASSERT_TRUE(byApprover) << approving.error().toStdString();

    EXPECT_FALSE(proposing.confirm(*own, at(6))) << "an engineer may not confirm";
    EXPECT_FALSE(server().psql(name, "eng1",
                               QStringLiteral("SELECT miv_confirm(%1, 'x', 'y')").arg(*own)));
    EXPECT_FALSE(approving.confirm(*byApprover, at(6)));
    EXPECT_EQ(approving.error(),
              QStringLiteral("Заявку №%1 подал appr1: утвердить её может только "
                             "другой человек")
                      .arg(*byApprover));
    EXPECT_FALSE(server().psql(
            name, "appr1", QStringLiteral("SELECT miv_confirm(%1, 'x', 'y')").arg(*byApprover)));
    EXPECT_FALSE(approving.confirm(*recordedByApprover, at(6)));
    EXPECT_TRUE(approving.error().contains(QStringLiteral("записал в реестр appr1")))
            << approving.error().toStdString();

    const auto approval = approving.confirm(*own, at(7));
    ASSERT_TRUE(approval) << approving.error().toStdString();
    EXPECT_FALSE(approving.confirm(*own, at(8))) << "once only";
    EXPECT_EQ(approver->approvedSettings(1)->value().registers,
              engineer->history(1)->front().registers);
    EXPECT_EQ(approver->approvals(1)->back().user, QStringLiteral("appr1"));
    const auto states = approving.proposals(1);
    ASSERT_EQ(states->size(), 3);
    EXPECT_EQ((*states)[0].state, RegistryProposal::State::Confirmed);
    EXPECT_EQ((*states)[0].recordedBy, QStringLiteral("eng1"));
    EXPECT_EQ((*states)[0].closedBy, QStringLiteral("appr1"));
    EXPECT_TRUE(approving.reject(*byApprover, "не то", at(9))) << approving.error().toStdString();
    EXPECT_EQ(approving.proposal(*byApprover)->state, RegistryProposal::State::Rejected);
    QStringList meanings;
    const auto signoffs = approving.signoffs(1);
    ASSERT_TRUE(signoffs);
    for (const RegistrySignoff &signoff : *signoffs)
        meanings << signoffKey(signoff.meaning) + u':' + signoff.recordedBy;
    EXPECT_EQ(meanings,
              (QStringList{"proposed:eng1", "proposed:eng1", "proposed:appr1", "confirmed:appr1",
                           "rejected:appr1"}));
}

TEST(RegistryPostgresql, aWrongPasswordIsARefusal_aClosedPortIsUnreachable)
{
    ASSERT_TRUE(server().isRunning()) << server().errorText().toStdString();
    qputenv("PGPASSWORD", "wrong");
    RegistryStore refused(*RegistryLocation::parse(server().url(QStringLiteral("postgres"))));
    EXPECT_FALSE(refused.open());
    EXPECT_TRUE(refused.error().contains(QStringLiteral("отказал в подключении")))
            << refused.error().toStdString();
    qputenv("PGPASSWORD", PostgresServer::password.toUtf8());
    RegistryStore unreachable(*RegistryLocation::parse(
            QStringLiteral("postgresql://miv@127.0.0.1:1/postgres?connect_timeout=2")));
    EXPECT_FALSE(unreachable.open());
    EXPECT_TRUE(unreachable.error().contains(QStringLiteral("недоступен")))
            << unreachable.error().toStdString();
}

// A part the address leaves out is libpq's, from its PG* variables; a part it
// gives wins over the variable.
TEST(RegistryPostgresql, whatTheAddressLeavesOutComesFromThePgVariables)
{
    ASSERT_TRUE(server().isRunning()) << server().errorText().toStdString();
    ASSERT_TRUE(server().createDatabase(QStringLiteral("fromvariables")));
    qputenv("PGPASSWORD", PostgresServer::password.toUtf8());
    const QByteArray port = QByteArray::number(server().port());
    const struct
    {
        QString address;
        QList<std::pair<const char *, QByteArray>> variables;
    } cases[] = {
            {QStringLiteral("postgresql://miv@127.0.0.1/fromvariables"), {{"PGPORT", port}}},
            {QStringLiteral("postgresql:///fromvariables"),
             {{"PGHOST", "127.0.0.1"}, {"PGPORT", port}, {"PGUSER", "miv"}}},
            {QStringLiteral("postgresql://"),
             {{"PGHOST", "127.0.0.1"},
              {"PGPORT", port},
              {"PGUSER", "miv"},
              {"PGDATABASE", "fromvariables"}}},
            {server().url(QStringLiteral("fromvariables")), {{"PGPORT", "1"}, {"PGUSER", "x"}}},
    };
    for (const auto &c : cases) {
        for (const auto &[name, value] : c.variables)
            qputenv(name, value);
        RegistryStore store(*RegistryLocation::parse(c.address));
        EXPECT_TRUE(store.open()) << c.address.toStdString() << ": " << store.error().toStdString();
        for (const auto &[name, value] : c.variables)
            qunsetenv(name);
    }
}

#ifdef Q_OS_UNIX
// What a seat meets when another made schema_version a moment before: the
// tables are made without PostgreSQL's notice ("already exists, skipping")
// reaching stderr.
TEST(RegistryPostgresql, makingTheTablesBesideAnotherSeatPrintsNothing)
{
    ASSERT_TRUE(server().isRunning()) << server().errorText().toStdString();
    ASSERT_TRUE(server().createDatabase(QStringLiteral("besideanother")));
    qputenv("PGPASSWORD", PostgresServer::password.toUtf8());
    const RegistryLocation location =
            *RegistryLocation::parse(server().url(QStringLiteral("besideanother")));
    {
        RegistryStore other(location);
        ASSERT_TRUE(other.open()) << other.error().toStdString();
        QSqlQuery query(other.database());
        ASSERT_TRUE(query.exec(QStringLiteral("SET client_min_messages TO warning")));
        for (const QString &table : other.database().tables())
            ASSERT_TRUE(query.exec(QStringLiteral("DROP TABLE %1 CASCADE").arg(table)));
        ASSERT_TRUE(query.exec(
                QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")));
    }
    QTemporaryFile stderrCopy;
    ASSERT_TRUE(stderrCopy.open());
    std::fflush(stderr);
    const int savedStderr = ::dup(2);
    ::dup2(stderrCopy.handle(), 2);
    RegistryStore store(location);
    const bool opened = store.open();
    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    ASSERT_TRUE(opened) << store.error().toStdString();
    EXPECT_EQ(store.schemaVersion(), RegistryStore::knownSchemaVersion());
    ASSERT_TRUE(stderrCopy.seek(0)); // the descriptor shared with stderr stands at its end
    EXPECT_EQ(QString::fromUtf8(stderrCopy.readAll()), QString());
}
#endif

// A server restarted under an open store: the next record or read connects
// anew and is done, with no failure; a record made while the server is down
// fails saying so, and the one after it is written again.
TEST(RegistryPostgresql, aRestartedServerIsConnectedAgainAtTheNextRecord)
{
    ASSERT_TRUE(server().isRunning()) << server().errorText().toStdString();
    ASSERT_TRUE(server().createDatabase(QStringLiteral("restarted")));
    qputenv("PGPASSWORD", PostgresServer::password.toUtf8());
    RegistryStore store(*RegistryLocation::parse(server().url(QStringLiteral("restarted"))));
    ASSERT_TRUE(store.recordSettings(relayRecord(1001, 1), at(0), u'.').recorded);
    const auto restart = [] { return server().stop() && server().start(); };

    ASSERT_TRUE(restart()) << server().errorText().toStdString();
    const RecordOutcome settings = store.recordSettings(relayRecord(1001, 1, 20), at(1), u'.');
    EXPECT_TRUE(settings.recorded && settings.failure.isEmpty()) << settings.failure.toStdString();

    ASSERT_TRUE(restart()) << server().errorText().toStdString();
    JournalRecord read;
    static_cast<RelaySighting &>(read) = relayRecord(1001, 1);
    read.entries = {QByteArray(22, '\x01'), QByteArray(22, '\x02')};
    JournalStore journal(store);
    EXPECT_EQ(journal.addRead(read, at(2)), 2) << journal.error().toStdString();

    ASSERT_TRUE(server().stop()) << server().errorText().toStdString();
    const RecordOutcome down = store.recordSettings(relayRecord(1001, 1, 30), at(3), u'.');
    ASSERT_TRUE(server().start()) << server().errorText().toStdString();
    EXPECT_FALSE(down.recorded);
    EXPECT_TRUE(down.failure.contains(QStringLiteral("недоступен"))) << down.failure.toStdString();
    EXPECT_TRUE(store.recordSettings(relayRecord(1001, 1, 40), at(4), u'.').recorded)
            << store.error().toStdString();

    ASSERT_TRUE(restart()) << server().errorText().toStdString();
    const auto relays = store.relays(1001);
    ASSERT_TRUE(relays && relays->size() == 1) << store.error().toStdString();
    const auto history = store.history(relays->front().id);
    ASSERT_TRUE(history) << store.error().toStdString();
    QList<quint16> ratios;
    for (const RegistrySnapshot &snapshot : *history)
        ratios << snapshot.registers.at(0x50);
    EXPECT_EQ(ratios, (QList<quint16>{10, 20, 40}));
}

TEST(RegistryLocationText, addressesParseAndNeverHoldAPassword)
{
    const auto location = RegistryLocation::parse(
            QStringLiteral("postgresql://eng@db.local:5433/relays?sslmode=require"));
    ASSERT_TRUE(location);
    EXPECT_EQ(location->kind, RegistryLocation::Kind::Postgresql);
    EXPECT_EQ(location->user, QStringLiteral("eng"));
    EXPECT_EQ(location->host, QStringLiteral("db.local"));
    EXPECT_EQ(location->port, 5433);
    EXPECT_EQ(location->database, QStringLiteral("relays"));
    EXPECT_EQ(location->options, QStringLiteral("sslmode=require"));
    // The parts left out are left to libpq.
    const auto bare = RegistryLocation::parse(QStringLiteral("postgresql:///relays"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->kind, RegistryLocation::Kind::Postgresql);
    EXPECT_TRUE(bare->user.isEmpty() && bare->host.isEmpty() && !bare->port);
    EXPECT_EQ(bare->displayName(), QStringLiteral("postgresql:///relays"));
    // A password is refused with the reason, never shown, whether or not the
    // rest of the address parses.
    for (const char *bad :
         {"postgresql://eng:secret@db/relays", "postgresql://eng:sec@ret@db/relays",
          "postgresql://eng:secret@db:port/relays", "postgresql://eng@db/r?password=secret"}) {
        QString error;
        EXPECT_FALSE(RegistryLocation::parse(QString::fromLatin1(bad), &error)) << bad;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Пароль не указывается в адресе реестра реле")))
                << error.toStdString();
    }
    EXPECT_FALSE(RegistryLocation::parse(QStringLiteral("postgresql://eng@db/r/s")));
}

} // namespace
