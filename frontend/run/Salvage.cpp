/*
 * Turns the engine's rescue result into what the window reports. It reads the map beside the
 * target to list the unreadable spans, and it reads the copy's datafile header after a finished,
 * checked run. It removes maps that no longer describe a run that could be resumed, and it builds
 * the log lines and short report texts. CompleteSalvage fills the TSalvage fields that
 * SalvageLines, DamageLine and DamagedBlocksText read, so it must run first. The warnings use
 * ReadMap and IsOwnMap before a run, to judge the map they find.
 */
#include "run/Salvage.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "OracleAdvice.h"
#include "resources/VornStrings.h"
#include "util/VornUtils.h"

namespace {

// Unreadable areas listed one by one in the log; the map lists them all.
constexpr std::size_t kAreasShown = 5;
// The unit in which the log counts the sectors that unreadable bytes touch.
constexpr uint64_t kSector = 512;

uint64_t Sum(const std::vector<BrevikSpan>& ASpans) {
    uint64_t sum = 0;
    for (const BrevikSpan& span : ASpans)
        sum += span.nLength;
    return sum;
}

// Sectors of 512 bytes that hold unreadable bytes.
uint64_t Sectors(const std::vector<BrevikSpan>& ASpans) {
    uint64_t sectors = 0;
    for (const BrevikSpan& span : ASpans)
        sectors += (span.nOffset + span.nLength + kSector - 1) / kSector - span.nOffset / kSector;
    return sectors;
}

QString Number(uint64_t AValue) {
    return Format(QStringLiteral("%.0n"), {AValue});
}

// A file too short or not a datafile has its own text. Any other result names the operating
// system's error text when an OS error number was recorded, otherwise the raw result code.
QString NotCheckedReason(const BrevikReport& AReport) {
    switch (AReport.nOracleResult) {
    case BREVIK_VERIFY_TOO_SHORT:
        return LoadStr(TStringId::OracleTooShort);
    case BREVIK_VERIFY_NOT_DATAFILE:
        return LoadStr(TStringId::OracleNotDatafile);
    default:
        return Format(LoadStr(TStringId::OracleNotReadable),
                      {AReport.oracle.nOsError != 0
                           ? QString::fromLocal8Bit(std::strerror(AReport.oracle.nOsError))
                           : QString::number(AReport.nOracleResult)});
    }
}

// Only these two results mean the blocks were examined. Every other result leads to a "not
// checked" line instead of block figures.
bool Checked(const BrevikReport& AReport) {
    return AReport.nOracleResult == BREVIK_VERIFY_SOUND ||
           AReport.nOracleResult == BREVIK_VERIFY_FAILING;
}

// The block check and, for damaged blocks, what to do about them.
void AddOracleLines(const TSalvage& ASalvage, QStringList& ALines) {
    const BrevikReport& report = ASalvage.Rescue.Report;
    // An unchecked copy gets one line with the reason and no block figures.
    if (!Checked(report)) {
        ALines.append(Format(LoadStr(TStringId::OracleNotChecked), {NotCheckedReason(report)}));
        return;
    }
    const BrevikVerifyReport& r = report.oracle;
    const std::vector<uint64_t>& failing = ASalvage.Rescue.Failing;
    ALines.append(Format(LoadStr(TStringId::OracleSummary),
                         {Number(r.nExamined), r.nBlockSize, Number(r.nEmpty), Number(r.nFailing),
                          Number(r.nUnreadable)}));
    // The missing-blocks line appears only when some block is missing.
    if (r.nMissing != 0)
        ALines.append(QString::fromStdString(
            vorn::advice::MissingBlocksLine(Number(r.nMissing).toStdString())));
    // Advice is added only when blocks failed the check. Each step's text comes first, then its
    // commands, one per line.
    if (failing.empty())
        return;
    ALines.append(QString::fromStdString(vorn::advice::DamagedBlocksLine(r.nFileNumber, failing)));
    for (const vorn::advice::Step& step : vorn::advice::NextSteps(r.nFileNumber, failing)) {
        ALines.append(QString::fromStdString(step.text));
        for (const std::string& command : step.commands)
            ALines.append(QString::fromStdString(command));
    }
}

bool HeaderKnown(const BrevikDatafileHeader& AHeader, uint32_t AField) {
    // True when any bit of AField is set in the mask of fields the header reader managed to read.
    return AHeader.nReadFields & AField;
}

// The value when the field was read, else "unknown".
QString HeaderValue(const BrevikDatafileHeader& AHeader, uint32_t AField, const QString& AValue) {
    return HeaderKnown(AHeader, AField) ? AValue : LoadStr(TStringId::HeaderUnknown);
}

QString ScnText(uint64_t AScn) {
    // The SCN is shown in decimal, then as its high and low 32-bit words in hex. For example,
    // 4294967298 prints as "4294967298 (0x0001.00000002)".
    return QString::asprintf("%llu (0x%04x.%08x)", static_cast<unsigned long long>(AScn),
                             static_cast<unsigned>(AScn >> 32), static_cast<unsigned>(AScn));
}

QString OracleTimeText(uint32_t ATime) {
    // The packed checkpoint time is decoded by the engine into calendar fields, which are printed
    // with zero padding.
    BrevikCalendarTime c{};
    BrevikOracleTime(ATime, &c);
    return QString::asprintf("%04u-%02u-%02u %02u:%02u:%02u", c.nYear, c.nMonth, c.nDay, c.nHour,
                             c.nMinute, c.nSecond);
}

// The copy's datafile header: who it belongs to, its size and checkpoint,
// and what its fields ask of the administrator.
void AddHeaderLines(const TSalvage& ASalvage, QStringList& ALines) {
    const BrevikDatafileHeader& h = ASalvage.Header;
    // Header lines appear only when the header was read, at least in part. For any other result
    // the section is left out.
    if (ASalvage.HeaderResult != BREVIK_HEADER_READ &&
        ASalvage.HeaderResult != BREVIK_HEADER_PARTLY_UNREADABLE)
        return;
    const BrevikVerifyReport& r = ASalvage.Rescue.Report.oracle;
    // The database name array need not end in a zero byte, so its length is bounded by the array's
    // size.
    const QString database = QString::fromUtf8(
        reinterpret_cast<const char*>(h.aDatabaseName),
        static_cast<qsizetype>(
            qstrnlen(reinterpret_cast<const char*>(h.aDatabaseName), sizeof h.aDatabaseName)));
    // The stored name length is clamped to the array, so a large length in a damaged header cannot
    // read past it.
    const QString tablespace =
        QString::fromUtf8(reinterpret_cast<const char*>(h.aTablespaceName),
                          std::min<qsizetype>(h.nTablespaceNameLength, sizeof h.aTablespaceName));
    ALines.append(Format(LoadStr(TStringId::HeaderDatabase),
                         {HeaderValue(h, BREVIK_HEADER_FIELD_DATABASE_NAME, database),
                          HeaderValue(h, BREVIK_HEADER_FIELD_DBID, QString::number(h.nDbid))}));
    ALines.append(
        Format(LoadStr(TStringId::HeaderFile),
               {HeaderValue(h, BREVIK_HEADER_FIELD_TABLESPACE_NAME, tablespace),
                HeaderValue(h, BREVIK_HEADER_FIELD_FILE_NUMBER, QString::number(h.nFileNumber)),
                HeaderValue(h, BREVIK_HEADER_FIELD_BLOCK_SIZE, QString::number(h.nBlockSize)),
                HeaderValue(h, BREVIK_HEADER_FIELD_FILE_SIZE, Number(h.nFileSize))}));
    ALines.append(Format(
        LoadStr(TStringId::HeaderCheckpoint),
        {HeaderValue(h, BREVIK_HEADER_FIELD_CHECKPOINT_SCN, ScnText(h.nCheckpointScn)),
         HeaderValue(h, BREVIK_HEADER_FIELD_CHECKPOINT_TIME, OracleTimeText(h.nCheckpointTime))}));

    // The fuzzy line needs a readable status with the fuzzy bit set. An unknown file number is
    // shown as "n".
    if (HeaderKnown(h, BREVIK_HEADER_FIELD_STATUS) && (h.nStatus & BREVIK_HEADER_STATUS_FUZZY))
        ALines.append(Format(
            LoadStr(TStringId::HeaderFuzzy),
            {HeaderValue(h, BREVIK_HEADER_FIELD_CHECKPOINT_SCN, ScnText(h.nCheckpointScn)),
             HeaderValue(h, BREVIK_HEADER_FIELD_LOG_SEQUENCE, Number(h.nCheckpointLogSequence)),
             HeaderKnown(h, BREVIK_HEADER_FIELD_FILE_NUMBER) ? QString::number(h.nFileNumber)
                                                             : QStringLiteral("n")}));
    if (HeaderKnown(h, BREVIK_HEADER_FIELD_FILE_SIZE)) {
        // The size is widened to 64 bits before the multiplication. It counts one block more than
        // the header's size field: 1,000 blocks of 8,192 bytes give 8,200,192 bytes expected.
        const uint64_t expected = (uint64_t{h.nFileSize} + 1) * h.nFileHeaderBlockSize;
        if (h.nFileLength != expected)
            ALines.append(Format(LoadStr(h.nFileLength < expected ? TStringId::HeaderShorter
                                                                  : TStringId::HeaderLonger),
                                 {Number(h.nFileLength), Number(expected)}));
    }
    // A reported block size that differs from the file header's own block size gets a line of its
    // own.
    if (HeaderKnown(h, BREVIK_HEADER_FIELD_BLOCK_SIZE) && h.nBlockSize != h.nFileHeaderBlockSize)
        ALines.append(Format(LoadStr(TStringId::HeaderBlockSize),
                             {Number(h.nBlockSize), Number(h.nFileHeaderBlockSize)}));
    // The relative file number is compared only when it was read, is not marked implausible, and
    // the block layout's addressing is known. It differs when one side says bigfile and the other
    // does not, or when both give different relative numbers.
    const bool relativeKnown = HeaderKnown(h, BREVIK_HEADER_FIELD_RELATIVE_FILE) &&
                               !(h.nImplausibleFields & BREVIK_HEADER_FIELD_RELATIVE_FILE);
    const bool headerBigfile = h.nRelativeFile == BREVIK_HEADER_BIGFILE_RELATIVE_FILE;
    const bool layoutBigfile = r.nLayoutFlags & BREVIK_LAYOUT_BIGFILE;
    if (relativeKnown && (r.nLayoutFlags & BREVIK_LAYOUT_ADDRESSING_KNOWN) &&
        (headerBigfile != layoutBigfile || (!layoutBigfile && h.nRelativeFile != r.nRelativeFile)))
        ALines.append(Format(LoadStr(TStringId::HeaderFileNumber),
                             {headerBigfile ? LoadStr(TStringId::HeaderBigfile)
                                            : Format(LoadStr(TStringId::HeaderRelativeFile),
                                                     {Number(h.nRelativeFile)}),
                              layoutBigfile ? LoadStr(TStringId::HeaderBlockNumbers)
                                            : Format(LoadStr(TStringId::HeaderRelativeFile),
                                                     {Number(r.nRelativeFile)})}));
}

} // namespace

QString MapPathOf(const QString& ATarget) {
    // For example, "x.dbf" gives "x.dbf.map".
    return ATarget + QStringLiteral(".map");
}

namespace {

// The first line of every map the engine writes.
constexpr char kOwnMapHeader[] = "# Mapfile. Created by the Brevik rescue engine";

void CollectSpan(uint64_t AOffset, uint64_t ALength, void* AUserData) {
    // AUserData must point to the vector that ReadMap was given. Each span is appended in the
    // order the reader reports it.
    static_cast<std::vector<BrevikSpan>*>(AUserData)->push_back({AOffset, ALength});
}

QByteArray PathBytes(const QString& APath) {
    // The path is converted with Qt's local file name encoding, the form the engine's char paths
    // take.
    return QFile::encodeName(APath);
}

} // namespace

BrevikMapInfo ReadMap(const QString& AMap, const QString& ASource, const QString& ATarget,
                      std::vector<BrevikSpan>* AUnreadable) {
    BrevikMapInfo info{};
    // cbSize tells the engine the size of the struct it fills. The QByteArrays keep the path bytes
    // alive for the whole call.
    info.cbSize = sizeof(info);
    const QByteArray map = PathBytes(AMap);
    const QByteArray source = PathBytes(ASource);
    const QByteArray target = PathBytes(ATarget);
    // An empty source or target is passed as null. Span collection is asked for only when a vector
    // was given.
    BrevikReadMap(map.constData(), ASource.isEmpty() ? nullptr : source.constData(),
                  ATarget.isEmpty() ? nullptr : target.constData(),
                  AUnreadable ? CollectSpan : nullptr, AUnreadable, &info);
    return info;
}

bool IsOwnMap(const QString& AMap, const QString& ASource, const QString& ATarget) {
    // The reader opens only a regular file; the first line is read after it.
    if (ReadMap(AMap, ASource, ATarget).nVerdict == BREVIK_MAP_REFUSED)
        return false;
    QFile file(AMap);
    // The isFile check keeps directories and other non-regular files from being opened.
    if (!QFileInfo(AMap).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // The read is bounded just past the header's length, leaving room for a line ending. A longer
    // first line keeps extra characters and does not match.
    QByteArray line = file.readLine(sizeof(kOwnMapHeader) + 2);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line == kOwnMapHeader;
}

void CompleteSalvage(TSalvage& ASalvage, const QString& ASource, const QString& ATarget,
                     const QString& AMap, bool AResumed) {
    const BrevikReport& report = ASalvage.Rescue.Report;
    ASalvage.Map = AMap;
    // The engine's own span list is the default. A map that the reader does not refuse replaces
    // it, because the map lists every unreadable area.
    ASalvage.Unreadable = ASalvage.Rescue.Unreadable;
    if (!AMap.isEmpty()) {
        std::vector<BrevikSpan> spans;
        if (ReadMap(AMap, QString(), QString(), &spans).nVerdict != BREVIK_MAP_REFUSED)
            ASalvage.Unreadable = std::move(spans);
    }

    // The copy's header is read only after a finished, checked run. The unreadable spans are
    // passed along with the target path.
    if (report.nResult == BREVIK_DONE && Checked(report)) {
        const QByteArray target = PathBytes(ATarget);
        ASalvage.Header.cbSize = sizeof ASalvage.Header;
        ASalvage.HeaderResult =
            BrevikReadDatafileHeader(target.constData(), ASalvage.Unreadable.data(),
                                     ASalvage.Unreadable.size(), &ASalvage.Header);
        ASalvage.HeaderRead = true;
    }

    if (AMap.isEmpty()) {
        // A map an earlier run left beside the target no longer describes a
        // target this run wrote: a later run must not resume from it.
        const QString stale = MapPathOf(ATarget);
        // The stale map is removed only when this run finished, wrote bytes, and the map is this
        // program's own for this source and target. If removal fails, the path and errno text are
        // kept for the log line.
        if (report.nResult == BREVIK_DONE && report.nBytesWritten != 0 &&
            IsOwnMap(stale, ASource, ATarget) &&
            std::remove(QFile::encodeName(stale).constData()) != 0) {
            ASalvage.Map = stale;
            ASalvage.MapError = QString::fromLocal8Bit(std::strerror(errno));
        }
        return;
    }
    // A copy is whole when it finished, every source byte was processed, and none was unreadable.
    const bool whole = report.nResult == BREVIK_DONE &&
                       report.nBytesFinished == report.nSourceSize && report.nBytesUnreadable == 0;
    // The engine writes a fresh map before it opens the target.
    const bool aboutNothing = !AResumed && report.nResult == BREVIK_FAILED_TARGET;
    ASalvage.MapKept = QFileInfo::exists(AMap);
    // The map is removed only for a whole copy, or for a fresh run that failed at the target,
    // checked without a target path because none was opened. In all other cases, such as a stopped
    // run, the map stays so the run can be resumed.
    if (ASalvage.MapKept && ((whole && IsOwnMap(AMap, ASource, ATarget)) ||
                             (aboutNothing && IsOwnMap(AMap, ASource, QString())))) {
        if (std::remove(QFile::encodeName(AMap).constData()) == 0)
            ASalvage.MapKept = false;
        else
            ASalvage.MapError = QString::fromLocal8Bit(std::strerror(errno));
    }
}

QStringList SalvageLines(const TSalvage& ASalvage) {
    const BrevikReport& report = ASalvage.Rescue.Report;
    QStringList lines;
    // A stopped run reports its progress and names the map only when the map was kept.
    if (report.nResult == BREVIK_STOPPED) {
        lines.append(
            ASalvage.MapKept
                ? Format(LoadStr(TStringId::SalvageStopped),
                         {Number(report.nBytesFinished), Number(report.nSourceSize), ASalvage.Map})
                : Format(LoadStr(TStringId::SalvageStoppedNoMap),
                         {Number(report.nBytesFinished), Number(report.nSourceSize)}));
    } else if (report.nResult == BREVIK_DONE) {
        const std::vector<BrevikSpan>& spans = ASalvage.Unreadable;
        // There are three cases: nothing unreadable and a sound check; nothing unreadable and no
        // check; or anything else, which gets the detailed lines and the block check.
        if (spans.empty() && report.nOracleResult == BREVIK_VERIFY_SOUND) {
            lines.append(Format(LoadStr(TStringId::SalvageWhole),
                                {Number(report.oracle.nExamined), report.oracle.nBlockSize}));
        } else if (spans.empty() && !Checked(report)) {
            lines.append(
                Format(LoadStr(TStringId::SalvageAllReadNotChecked), {NotCheckedReason(report)}));
        } else {
            if (spans.empty()) {
                lines.append(LoadStr(TStringId::SalvageAllRead));
            } else {
                lines.append(
                    Format(LoadStr(TStringId::SalvageUnreadable),
                           {Number(Sectors(spans)), Number(Sum(spans)), Number(spans.size())}));
                // At most kAreasShown areas are listed. With 8 spans, 5 lines are listed and one
                // more line says 3 remain.
                for (std::size_t i = 0; i < spans.size() && i < kAreasShown; ++i)
                    lines.append(Format(LoadStr(TStringId::SalvageArea),
                                        {Number(spans[i].nLength), Number(spans[i].nOffset)}));
                if (spans.size() > kAreasShown)
                    lines.append(Format(LoadStr(TStringId::SalvageMoreAreas),
                                        {Number(spans.size() - kAreasShown)}));
                if (ASalvage.MapKept)
                    lines.append(Format(LoadStr(TStringId::SalvageMapKept), {ASalvage.Map}));
            }
            AddOracleLines(ASalvage, lines);
        }
        // The header section follows the damage lines of any finished run whose header was read.
        if (ASalvage.HeaderRead)
            AddHeaderLines(ASalvage, lines);
    }
    // A map that could not be removed is reported whatever the run's result.
    if (!ASalvage.MapError.isEmpty())
        lines.append(
            Format(LoadStr(TStringId::SalvageMapNotRemoved), {ASalvage.Map, ASalvage.MapError}));
    return lines;
}

QString DamageLine(const TSalvage& ASalvage) {
    // Only a finished run gets a damage line. Failing blocks take precedence over unreadable
    // bytes, and an undamaged copy gives an empty string.
    if (ASalvage.Rescue.Report.nResult != BREVIK_DONE)
        return {};
    if (!ASalvage.Rescue.Failing.empty())
        return Format(LoadStr(TStringId::ReportDamagedBlocks),
                      {Number(ASalvage.Rescue.Failing.size())});
    if (!ASalvage.Unreadable.empty())
        return Format(LoadStr(TStringId::ReportUnreadableBytes),
                      {Number(Sum(ASalvage.Unreadable))});
    return {};
}

QString DamagedBlocksText(const TSalvage& ASalvage) {
    // An empty string marks a copy that was not checked, so it stays distinct from a checked copy
    // with "0" damaged blocks.
    if (!Checked(ASalvage.Rescue.Report))
        return {};
    return Number(ASalvage.Rescue.Failing.size());
}
