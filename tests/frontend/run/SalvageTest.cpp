// What a recovery salvaged, as the window tells it: the salvage block of the
// log and the report's damage line for a datafile on a disk with bad sectors
// and for a sound one, Stop on a slow disk with the output and its map kept,
// resuming from that map, and the batch list's count of damaged blocks; the
// real engine on a loop device over faultfs (or faultfs alone where loop
// devices are missing).
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>

#include <gtest/gtest.h>

#include "DatafileBuilder.h"
#include "RunTestUtil.h"
#include "run/Salvage.h"
#include "util/VornUtils.h"

using namespace runtest;

namespace {

constexpr std::uint32_t kBlockSize = 8192;
constexpr std::uint64_t kMiB = 1024 * 1024;
// A slow disk: faultfs answers each read (up to 1 MiB) this late, so a 4 MiB
// chunk takes about 0.4 s and the 96 MiB source about 10 s.
constexpr std::uint64_t kSlowReadUs = 100000;
constexpr int kReactionMs = 150;

// A datafile of 1,200 blocks (2 full chunks and a part), file number 9,
// blocks 1,100 and up never formatted.
datafile::Spec DatafileSpec() {
    datafile::Spec spec;
    spec.blocks = 1200;
    spec.formatted = 1100;
    return spec;
}

// Bad sectors in block 12, across blocks 40 and 41, and in block 700 (in the
// second chunk).
const std::vector<ByteRange> kBad = {
    {12 * kBlockSize + 1024, 12 * kBlockSize + 1536},
    {41 * kBlockSize - 512, 41 * kBlockSize + 512},
    {700 * kBlockSize + 4096, 700 * kBlockSize + 4608},
};

// The source `ABytes` served by faultfs with `ABad` ranges failing and every
// read `ADelay` microseconds late; behind a read-only loop device when
// `AOnDevice` and loop devices can be had.
class TFaultySource {
public:
    TFaultySource(const TempDir& ADir, const std::vector<std::uint8_t>& ABytes,
                  std::vector<ByteRange> ABad, std::uint64_t ADelay, bool AOnDevice) {
        writeFile(ADir / "backing.dbf", ABytes);
        FaultFsOptions options{ADir / "backing.dbf", "users01.dbf", std::move(ABad), {}, {}};
        options.delayMicroseconds = ADelay;
        FMount.emplace(ADir / "ff", options);
        if (AOnDevice && missingLoop().empty())
            FLoop.emplace(FMount->filePath(), LoopDevice::Access::ReadOnly);
    }
    ~TFaultySource() {
        FLoop.reset();
        FMount.reset();
    }

    QString Path() const { return Q(FLoop ? FLoop->path() : FMount->filePath()); }

private:
    std::optional<FaultFsMount> FMount;
    std::optional<LoopDevice> FLoop;
};

// The header lines the salvage block ends with for DatafileSpec's file.
const QStringList kHeaderLines = {
    "Datafile header of the copy: database PROD, DBID 1234567.",
    "Tablespace USERS, file number 9, block size 8192 bytes, 1,199 blocks after block 0.",
    "Checkpoint at SCN 8605269760 (0x0002.00e9ff00), 2024-11-30 23:59:58."};

QString SuccessText(const QString& ASourceName) {
    return "Oracle database '" + ASourceName + "' have been recovered successfully!";
}
QString OpenHint(const QString& ATarget) {
    return "Now you can open the recovered Oracle database '" + ATarget + "'.  ";
}

class SalvageTest : public TFormTest {
protected:
    static QString ProgramName() {
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    }

    // Names the source and the target, and runs the recovery to its end.
    static void Recover(TMainForm& AForm, const QString& ASource, const QString& ATarget) {
        TypeInto(AForm.txtSrcFile, ASource);
        TypeInto(AForm.txtDstFile, ATarget);
        ASSERT_TRUE(AForm.btnRepair->isEnabled());
        AForm.btnRepair->click();
    }

    // The passes a source with scattered bad sectors adds to the header and
    // the first copy round, as the log names them when they begin.
    inline static const QStringList kPassLines = {
        "Copying, round 2: large reads, leaving what fails for later.",
        "Trimming the areas that failed, sector by sector from their edges.",
        "Retrying the unreadable sectors, round 1.",
        "Reading the sectors left in blocks already lost."};

    // The log lines the engine's and the salvage's: after "Analyzing the
    // source file ..." up to the separator before the consumed time.
    static QStringList SalvageBlock(const TMainForm& AForm) {
        const QStringList log = LogLines(AForm);
        const qsizetype from = log.indexOf("Analyzing the source file ...");
        if (from < 0)
            return {};
        const qsizetype to = log.indexOf(kSeparator, from);
        return log.mid(from + 1, to - from - 1);
    }

    // Runs a recovery of the slow `ASource` into `ATarget` and clicks Stop
    // a moment after the gauge has started to move, inside a chunk; returns
    // the milliseconds from the click to the end of the run.
    qint64 RecoverAndStop(const QString& ASource, const QString& ATarget) {
        TScriptedMessage box;
        box.Answer(TModalResult::mrOk);
        TMainForm form(Services(box));
        form.show();
        QElapsedTimer sinceStop;
        QTimer person;
        QObject::connect(&person, &QTimer::timeout, [&] {
            if (!form.RunState().FRepairing || form.Gauge->value() == 0)
                return;
            person.stop();
            QTimer::singleShot(kReactionMs, &form, [&] {
                form.btnRepair->click();
                sinceStop.start();
            });
        });
        person.start(0);

        Recover(form, ASource, ATarget);

        EXPECT_TRUE(sinceStop.isValid()) << "the Stop click was not seen during the run";
        EXPECT_EQ(Std(Questions(box)),
                  Std(QStringList({Information("User aborts the recovery process")})));
        const QStringList block = SalvageBlock(form);
        EXPECT_EQ(block.size(), 1) << testing::PrintToString(Std(block));
        if (!block.isEmpty()) {
            EXPECT_TRUE(
                QRegularExpression("^Stopped after [0-9,]+ of 100,663,296 bytes; the map '" +
                                   QRegularExpression::escape(ATarget) +
                                   ".map' keeps the place, so the next recovery of this "
                                   "file can resume there\\.$")
                    .match(block.first())
                    .hasMatch())
                << block.first().toStdString();
        }
        return sinceStop.isValid() ? sinceStop.elapsed() : -1;
    }
};

TEST_F(SalvageTest, DamagedDatafileLogsTheSalvageAndTheReportSaysHowManyBlocks) {
    SKIP_IF_MISSING(missingFuse());
    const std::vector<std::uint8_t> bytes = datafile::Build(DatafileSpec());
    TFaultySource source(FDir, bytes, kBad, 0, true);
    const QString target = Q(FDir / "users01_recovered.dbf");
    Box.Answer(TModalResult::mrOk);
    TMainForm form(Services());
    form.show();
    SetOpenFixed(form, false);

    Recover(form, source.Path(), target);

    const QString ranges = "(block_id <= 12 AND block_id + blocks > 12) OR "
                           "(block_id <= 41 AND block_id + blocks > 40) OR "
                           "(block_id <= 700 AND block_id + blocks > 700)";
    EXPECT_EQ(
        Std(SalvageBlock(form)),
        Std(kPassLines +
            QStringList({
                "Unreadable: 4 sector(s) of 512 bytes, 2,048 bytes in 3 area(s); the copy holds "
                "zeros "
                "there.",
                "    512 bytes at offset 99,328",
                "    1,024 bytes at offset 335,360",
                "    512 bytes at offset 5,738,496",
                "The map '" + target +
                    ".map' lists every unreadable area; a new recovery of this file with it tries "
                    "them "
                    "again.",
                "Oracle check of the copy: 1,200 blocks of 8192 bytes examined, 100 empty, 4 "
                "failing, "
                "4 "
                "damaged by unreadable sectors.",
                "Damaged blocks of datafile 9: 12, 40-41, 700",
                "Restore the damaged blocks from a backup with RMAN block media recovery:",
                "RECOVER DATAFILE 9 BLOCK 12, 40, 41, 700;",
                "Find the objects that lost data (as a user who can read DBA_EXTENTS):",
                "SELECT owner, segment_name, segment_type, partition_name, block_id, blocks FROM "
                "dba_extents WHERE file_id = 9 AND (" +
                    ranges + ") ORDER BY block_id;",
            }) +
            kHeaderLines));
    const QString report =
        SuccessText(FileNamePart(source.Path())) + "\r\n" + OpenHint(target) + "\r\n" +
        "4 Oracle block(s) of the copy are damaged; the log tells which and what to do.";
    EXPECT_EQ(Std(Questions(Box)), Std(QStringList({Information(report)})));
    EXPECT_EQ(Std(LogLines(form).mid(LogLines(form).size() - 3)),
              Std(QStringList(
                  {SuccessText(FileNamePart(source.Path())), OpenHint(target),
                   "4 Oracle block(s) of the copy are damaged; the log tells which and what to "
                   "do."})));
    // The map stays: it lists the unreadable areas for a later run.
    EXPECT_TRUE(Exists(FDir / "users01_recovered.dbf.map"));
    std::vector<std::uint8_t> expected = bytes;
    for (const ByteRange& bad : kBad)
        std::fill(expected.begin() + bad.start, expected.begin() + bad.end, 0);
    EXPECT_EQ(readFile(FDir / "users01_recovered.dbf"), expected);
}

// The log lists the advice (tests/advice) after the check's figures: the
// blocks missing at the end, the damaged blocks, then each step's sentence and
// its commands, one line each.
TEST(SalvageLinesTest, AdviceFollowsTheCheckFigures) {
    TSalvage salvage;
    BrevikReport& report = salvage.Rescue.Report;
    report.nResult = BREVIK_DONE;
    report.nOracleResult = BREVIK_VERIFY_FAILING;
    report.oracle.nBlockSize = 8192;
    report.oracle.nExamined = 100;
    report.oracle.nFailing = 2;
    report.oracle.nMissing = 1234;
    salvage.Rescue.Failing = {1, 2};

    EXPECT_EQ(
        Std(SalvageLines(salvage)),
        Std(QStringList({
            "Every sector of the source was read.",
            "Oracle check of the copy: 100 blocks of 8192 bytes examined, 0 empty, 2 failing, 0 "
            "damaged by unreadable sectors.",
            "1,234 blocks are missing at the end of the copy: the source is shorter than its "
            "header says.",
            "Damaged blocks of datafile n: 1-2",
            "The file number is unknown: replace n below with the file# that V$DATAFILE shows for "
            "this datafile.",
            "The datafile's header blocks are damaged, which block media recovery cannot restore: "
            "restore and recover the whole datafile from a backup with RMAN:",
            "RESTORE DATAFILE n;",
            "RECOVER DATAFILE n;",
            "Restore the damaged blocks from a backup with RMAN block media recovery:",
            "RECOVER DATAFILE n BLOCK 2;",
            "Find the objects that lost data (as a user who can read DBA_EXTENTS):",
            "SELECT owner, segment_name, segment_type, partition_name, block_id, blocks FROM "
            "dba_extents WHERE file_id = n AND ((block_id <= 2 AND block_id + blocks > 1)) ORDER "
            "BY "
            "block_id;",
        })));
}

// A fuzzy header, a copy shorter than its header says and a block size that
// disagrees with block 0's each add their note after the header lines.
TEST(SalvageLinesTest, HeaderNotesFollowTheHeader) {
    TSalvage salvage;
    salvage.Rescue.Report.nResult = BREVIK_DONE;
    salvage.Rescue.Report.nOracleResult = BREVIK_VERIFY_SOUND;
    salvage.HeaderRead = true;
    salvage.HeaderResult = BREVIK_HEADER_PARTLY_UNREADABLE;
    BrevikDatafileHeader& h = salvage.Header;
    h.nReadFields = BREVIK_HEADER_FIELD_STATUS | BREVIK_HEADER_FIELD_FILE_SIZE |
                    BREVIK_HEADER_FIELD_BLOCK_SIZE | BREVIK_HEADER_FIELD_CHECKPOINT_SCN |
                    BREVIK_HEADER_FIELD_LOG_SEQUENCE | BREVIK_HEADER_FIELD_FILE_NUMBER;
    h.nStatus = BREVIK_HEADER_STATUS_FUZZY;
    h.nFileHeaderBlockSize = 8192;
    h.nBlockSize = 4096;
    h.nFileSize = 99;
    h.nFileLength = 50 * 8192;
    h.nFileNumber = 9;
    h.nCheckpointScn = 0x0002'00E9FF00;
    h.nCheckpointLogSequence = 96;

    const QStringList lines = SalvageLines(salvage);
    EXPECT_EQ(
        Std(lines.mid(lines.size() - 6)),
        Std(QStringList({
            "Datafile header of the copy: database unknown, DBID unknown.",
            "Tablespace unknown, file number 9, block size 4096 bytes, 99 blocks after block 0.",
            "Checkpoint at SCN 8605269760 (0x0002.00e9ff00), unknown.",
            "The file was open (fuzzy) when its header was last written: it needs media recovery "
            "from SCN 8605269760 (0x0002.00e9ff00) on. Keep or restore the archived logs from log "
            "sequence 96 on, then run RECOVER DATAFILE 9 before the file is opened.",
            "The copy holds 409,600 bytes, but its header says 819,200 bytes: it is shorter, most "
            "likely a truncated file. Copy it again from its source or restore it from a backup.",
            "The header's block size (4,096 bytes) disagrees with block 0's (8,192 bytes): one of "
            "the two header blocks is damaged. Restore the file from a backup.",
        })));
}

TEST_F(SalvageTest, SoundDatafileGetsOneLineAndAPlainReport) {
    const std::vector<std::uint8_t> bytes = datafile::Build(DatafileSpec());
    writeFile(FDir / "users01.dbf", bytes);
    const QString target = Q(FDir / "users01_recovered.dbf");
    Box.Answer(TModalResult::mrOk);
    TMainForm form(Services());
    form.show();
    SetOpenFixed(form, false);

    Recover(form, Q(FDir / "users01.dbf"), target);

    EXPECT_EQ(Std(SalvageBlock(form)),
              Std(QStringList({"Every sector of the source was read and every block of the copy "
                               "checked: 1,200 Oracle blocks of 8192 bytes, none damaged."}) +
                  kHeaderLines));
    EXPECT_EQ(
        Std(Questions(Box)),
        Std(QStringList({Information(SuccessText("users01.dbf") + "\r\n" + OpenHint(target))})));
    EXPECT_EQ(readFile(FDir / "users01_recovered.dbf"), bytes);
    EXPECT_FALSE(Exists(FDir / "users01_recovered.dbf.map")) << "every sector was read";
}

TEST_F(SalvageTest, WithoutMapsTheAreasComeFromTheRunAndAForeignMapIsLeftAlone) {
    SKIP_IF_MISSING(missingFuse());
    TFaultySource source(FDir, datafile::Build(DatafileSpec()), kBad, 0, false);
    const QString target = Q(FDir / "users01_recovered.dbf");
    // Not written by this program: the user's own, whatever it holds.
    const std::vector<std::uint8_t> foreign = patternBytes(100, 2);
    writeFile(FDir / "users01_recovered.dbf.map", foreign);
    Box.Answer(TModalResult::mrOk);
    {
        TMainForm form(Services());
        form.show();
        SetOpenFixed(form, false);
        form.chkKeepMap->click();
        ASSERT_FALSE(form.chkKeepMap->isChecked());

        Recover(form, source.Path(), target);

        const QStringList block = SalvageBlock(form);
        ASSERT_GE(block.size(), kPassLines.size() + 5);
        EXPECT_EQ(
            Std(block.mid(0, kPassLines.size() + 5)),
            Std(kPassLines +
                QStringList({"Unreadable: 4 sector(s) of 512 bytes, 2,048 bytes in 3 "
                             "area(s); the copy holds zeros there.",
                             "    512 bytes at offset 99,328", "    1,024 bytes at offset 335,360",
                             "    512 bytes at offset 5,738,496",
                             "Oracle check of the copy: 1,200 blocks of 8192 bytes examined, "
                             "100 empty, 4 failing, 4 damaged by unreadable sectors."})));
        EXPECT_EQ(readFile(FDir / "users01_recovered.dbf.map"), foreign);
    }
    EXPECT_TRUE(StoredSettings(ConfigHome(), ProgramName()).contains(R"("KeepMap"="0")"))
        << testing::PrintToString(Std(StoredSettings(ConfigHome(), ProgramName())));
}

TEST_F(SalvageTest, StopEndsASlowRunAtAChunkAndKeepsTheOutputAndItsMap) {
    SKIP_IF_MISSING(missingFuse());
    const std::vector<std::uint8_t> bytes = patternBytes(96 * kMiB, 5);
    TFaultySource source(FDir, bytes, {}, kSlowReadUs, false);
    const QString target = Q(FDir / "slow_recovered.dbf");

    QElapsedTimer whole;
    whole.start();
    const qint64 stopMs = RecoverAndStop(source.Path(), target);
    std::cout << "Stop ended the run " << stopMs << " ms after the click, " << whole.elapsed()
              << " ms after the start" << std::endl;

    // The engine stops at the end of the chunk it is reading (under half a
    // second here); the rest of the copy would take several seconds more.
    EXPECT_GE(stopMs, 0);
    EXPECT_LT(stopMs, 2000);
    const std::vector<std::uint8_t> output = readFile(FDir / "slow_recovered.dbf");
    EXPECT_GT(output.size(), 0u);
    EXPECT_LT(output.size(), bytes.size() / 2);
    const std::vector<std::uint8_t> copy = WithMagic(bytes);
    EXPECT_TRUE(std::equal(output.begin(), output.end(), copy.begin()));
    EXPECT_TRUE(Exists(FDir / "slow_recovered.dbf.map"));
}

TEST_F(SalvageTest, ARunLeftStoppedAsksWhetherToResumeIt) {
    SKIP_IF_MISSING(missingFuse());
    const std::vector<std::uint8_t> bytes = patternBytes(96 * kMiB, 5);
    const std::string stoppedOutput = FDir / "stopped.dbf";
    {
        TFaultySource source(FDir, bytes, {}, kSlowReadUs, false);
        ASSERT_GE(RecoverAndStop(source.Path(), Q(stoppedOutput)), 0);
    }
    const std::vector<std::uint8_t> partial = readFile(stoppedOutput);
    ASSERT_LT(partial.size(), bytes.size());
    const QString sourcePath = Q(FDir / "backing.dbf"); // the same bytes, read at full speed

    const struct {
        const char* what;
        TModalResult answer;
        bool runs;     // the recovery runs (and then completes the output)
        bool warning1; // Warning 1 is asked: the output is to be overwritten
    } cases[] = {
        {"Resume", TModalResult::mrResume, true, false},
        {"Start Over", TModalResult::mrStartOver, true, true},
        {"Cancel", TModalResult::mrCancel, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = FDir / (std::string(c.what) + ".dbf");
        std::filesystem::copy_file(stoppedOutput, output,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(stoppedOutput + ".map", output + ".map",
                                   std::filesystem::copy_options::overwrite_existing);
        TScriptedMessage box;
        box.Answer(c.answer);
        if (c.warning1)
            box.Answer(TModalResult::mrYes);
        if (c.runs)
            box.Answer(TModalResult::mrOk);
        TMainForm form(Services(box));
        form.show();
        SetOpenFixed(form, false);

        Recover(form, sourcePath, Q(output));

        const QStringList asked = Questions(box);
        ASSERT_FALSE(asked.isEmpty());
        const QRegularExpression question(
            "^confirmation\\|Resume,StartOver,Cancel\\|'" + QRegularExpression::escape(Q(output)) +
            "' holds a recovery of '" + QRegularExpression::escape(sourcePath) +
            "' that is not complete: [0-9,]+ of 100,663,296 bytes are done, 0 bytes could not be "
            "read\\. Its map '" +
            QRegularExpression::escape(Q(output + ".map")) +
            "' lets the recovery go on from there\\.\n\nResume the recovery, or start over\\?$");
        EXPECT_TRUE(question.match(asked.first()).hasMatch()) << asked.first().toStdString();
        QStringList after;
        if (c.warning1)
            after.append(Confirmation(Warning1(FileNamePart(Q(output)))));
        if (c.runs)
            after.append(Information(SuccessText("backing.dbf") + "\r\n" + OpenHint(Q(output))));
        EXPECT_EQ(Std(asked.mid(1)), Std(after));
        const QRegularExpression resuming(
            "^Resuming from the map: [0-9]+ of 100663296 bytes are already done\\.$");
        EXPECT_EQ(LogLines(form).indexOf(resuming) >= 0, c.answer == TModalResult::mrResume);
        if (c.runs) {
            EXPECT_EQ(readFile(output), WithMagic(bytes)) << "as an uninterrupted run gives it";
            EXPECT_FALSE(Exists(output + ".map")) << "every sector was read";
        } else {
            EXPECT_EQ(Std(LogLines(form)),
                      Std(QStringList({"Start recovery process ...", kSeparator,
                                       "Recovery process is aborted."})));
            EXPECT_EQ(readFile(output), partial);
            EXPECT_TRUE(Exists(output + ".map"));
        }
    }
}

TEST_F(SalvageTest, BatchListCountsTheDamagedBlocksOfEachCopy) {
    SKIP_IF_MISSING(missingFuse());
    TFaultySource damaged(FDir, datafile::Build(DatafileSpec()), kBad, 0, false);
    // Named beside the others, so its default target is not on faultfs.
    std::filesystem::create_symlink(damaged.Path().toStdString(), FDir / "damaged.dbf");
    writeFile(FDir / "sound.dbf", datafile::Build(DatafileSpec()));
    writeFile(FDir / "plain.dbf", patternBytes(100000, 3));
    Box.Answer(TModalResult::mrOk);
    TMainForm form(Services());
    form.show();
    for (const char* file : {"damaged.dbf", "sound.dbf", "plain.dbf"})
        form.AddFileToList(Q(FDir / file));

    form.btnRepairFiles->click();

    const TBatchList& list = form.BatchList();
    ASSERT_EQ(form.FileList->model()->columnCount(), 4);
    EXPECT_EQ(Std(form.FileList->model()->headerData(3, Qt::Horizontal).toString()),
              "Damaged Blocks");
    QStringList rows;
    for (int i = 0; i < list.Count(); ++i)
        rows.append(list.Text(i, TBatchList::colStatus) + u'|' +
                    list.Text(i, TBatchList::colDamagedBlocks));
    // A file that is no datafile has no blocks to count.
    EXPECT_EQ(Std(rows), Std(QStringList({"Successful|4", "Successful|0", "Successful|"})));
    EXPECT_EQ(Std(Questions(Box)),
              Std(QStringList({Information("3 file(s) recovered successfully")})));
}

} // namespace
