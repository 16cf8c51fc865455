/*
 * Maps each TStringId to the program's fixed English text, made from a literal with
 * QStringLiteral. Texts holding %s, %d, %u or %.0n are patterns for the Format helper, which
 * callers such as WriteLogFile pass the result of LoadStr together with an argument list; the
 * count and order of the placeholders must match what each caller passes. A & in Qt widget text
 * marks the mnemonic letter. Texts made of |-separated description and pattern pairs are file
 * filters that ToNameFilters turns into Qt name filters.
 */
#include "resources/VornStrings.h"

QString LoadStr(TStringId id) {
    switch (id) {
    case TStringId::ProductTitle:
        return QStringLiteral("Quorvane Oracle Recovery");
    case TStringId::InvalidDataType:
        // The quotes around %s belong to the text, so the caller passes the bare name.
        // FailedCreateKey puts no quotes around its name.
        return QStringLiteral("Invalid data type for '%s'");
    case TStringId::FailedCreateKey:
        return QStringLiteral("Failed to create key %s");
    case TStringId::FailedSetData:
        return QStringLiteral("Failed to set data for '%s'");
    case TStringId::ElapsedLabelPattern:
        // Not a plain Format pattern. The double quotes enclose literal pieces and leave the bare
        // single letters between them as part of the pattern the caller reads, so the quoting must
        // be kept exactly as it stands.
        return QStringLiteral("\"%d day(s)\" h \"hour(s)\" n \"minute(s) \"");
    case TStringId::ElapsedLogPattern:
        // The log form of the elapsed pattern; compared with ElapsedLabelPattern it adds the s and
        // z parts and the closing full stop inside its last quoted piece.
        return QStringLiteral("\"Consumed time: %d day(s)\" h \"hour(s)\" n \"minute(s)\" s "
                              "\"second(s)\" z \"millisecond(s).\"");
    // Plain Yes and No without a mnemonic, kept apart from MsgButtonYes and MsgButtonNo, whose &
    // fits button captions.
    case TStringId::Yes:
        return QStringLiteral("Yes");
    case TStringId::No:
        return QStringLiteral("No");
    // Titles for the four kinds of message box; each is a single word with no placeholder.
    case TStringId::MsgTitleInformation:
        return QStringLiteral("Information");
    case TStringId::MsgTitleError:
        return QStringLiteral("Error");
    case TStringId::MsgTitleConfirm:
        return QStringLiteral("Confirm");
    case TStringId::MsgTitleWarning:
        return QStringLiteral("Warning");
    // Captions for message-box buttons. OK and Cancel carry no &, and N&oToAll puts its mnemonic
    // on o so that it differs from &No's N.
    case TStringId::MsgButtonYes:
        return QStringLiteral("&Yes");
    case TStringId::MsgButtonNo:
        return QStringLiteral("&No");
    case TStringId::MsgButtonOK:
        return QStringLiteral("OK");
    case TStringId::MsgButtonCancel:
        return QStringLiteral("Cancel");
    case TStringId::MsgButtonNoToAll:
        return QStringLiteral("N&oToAll");
    case TStringId::MsgButtonYesToAll:
        return QStringLiteral("&YesToAll");
    // Two captions matching the two choices that ResumeQuestion offers at its end.
    case TStringId::MsgButtonResume:
        return QStringLiteral("&Resume");
    case TStringId::MsgButtonStartOver:
        return QStringLiteral("&Start Over");
    case TStringId::SelectTempDirPrompt:
        return QStringLiteral("Select directory for temporary files:");
    case TStringId::ProgressCompleted:
        // %u takes the percentage, and the doubled percent sign is the printf-style escape for a
        // literal one, so 42 gives "42% completed".
        return QStringLiteral("%u%% completed");
    case TStringId::LogSeparator:
        // The line WriteLogFile puts first in a log with system information; the header of
        // AddSystemInfo says the same line follows each block of the report.
        return QStringLiteral("--------------------------------------------------------");
    case TStringId::TabRepair:
        // Tab captions. Together with TabMap below they mark R, B, O, A and i, so every main tab
        // has its own mnemonic letter.
        return QStringLiteral("&Recovery");
    case TStringId::TabBatchRepair:
        return QStringLiteral("&Batch Recovery");
    case TStringId::TabOptions:
        return QStringLiteral("&Options");
    case TStringId::TabAbout:
        return QStringLiteral("&About");
    case TStringId::HintTabRepair:
        // Hover hints, one per tab caption above.
        return QStringLiteral("Recover a single Oracle database");
    case TStringId::HintTabBatchRepair:
        return QStringLiteral("Recover a batch of Oracle databases");
    case TStringId::HintTabOptions:
        return QStringLiteral("Set recovery options");
    case TStringId::HintTabAbout:
        return QStringLiteral("Detailed information about the product");
    case TStringId::SubTabOptions:
        // The two sub-tabs mark p and d, letters no main-tab caption uses.
        return QStringLiteral("O&ptions");
    case TStringId::SubTabAdvOptions:
        return QStringLiteral("A&dvanced Options");
    case TStringId::DialogFilter:
        // Two description and pattern pairs separated by |: database files first, then all files.
        return QStringLiteral("Oracle database files (*.dbf)|*.dbf|All files (*.*)|*.*");
    case TStringId::LabelSelSrcFile:
        // Labels for the single-recovery fields; the & letter moves focus to the field each one
        // names.
        return QStringLiteral("Select &Oracle database to be recovered:");
    case TStringId::LabelSelDstFile:
        return QStringLiteral("O&utput recovered file as:");
    case TStringId::LabelRepairLogPrompt:
        return QStringLiteral("Recovery process log:");
    case TStringId::StartRecovery:
        // StartRecovery and StopRecovery both mark S.
        return QStringLiteral("&Start Recovery");
    case TStringId::StopRecovery:
        return QStringLiteral("&Stop Recovery");
    case TStringId::TimeConsumedPrompt:
        // The trailing space keeps text appended after the prompt apart from the colon.
        return QStringLiteral("Time consumed: ");
    case TStringId::HintSrcFile:
        // Hover hints for the source and destination fields and their browse buttons.
        return QStringLiteral("Input Oracle database file to be recovered");
    case TStringId::HintSrcMore:
        return QStringLiteral("Browse and select Oracle database file to be recovered");
    case TStringId::HintDstFile:
        return QStringLiteral("Input recovered Oracle database file name");
    case TStringId::HintDstMore:
        return QStringLiteral("Browse and select recovered Oracle database file name");
    case TStringId::OpenFixedCaption:
        // The & marks O in the check box caption.
        return QStringLiteral("&Open the recovered Oracle database file when finished");
    case TStringId::LabelTempDir:
        // Labels on the options page, with mnemonics c and n; LabelBytes names the unit beside the
        // buffer size.
        return QStringLiteral("Dire&ctory for temporary files:");
    case TStringId::LabelBufSize:
        return QStringLiteral("I&nternal Processing Buffer Size:");
    case TStringId::LabelBytes:
        return QStringLiteral("Bytes");
    case TStringId::HomepagePrompt:
        // Prompts that introduce the address entries below; each prompt is its own id, so a prompt
        // and its value change independently.
        return QStringLiteral("Product Homepage:");
    case TStringId::SupportCenterPrompt:
        return QStringLiteral("Support Center:");
    case TStringId::EmailPrompt:
        return QStringLiteral("Support E-Mail:");
    case TStringId::Notice:
        // One literal split over two source lines. Adjacent string literals join into one, so the
        // space at the end of the first part is what separates the two words; the same holds for
        // every split text below.
        return QStringLiteral("Copyright (C) 2026 Quorvane Software. All rights reserved. This "
                              "program is protected by copyright law and international treaties.");
    case TStringId::HelpButton:
        // Captions for the About page buttons, each with its own mnemonic letter.
        return QStringLiteral("&Help");
    case TStringId::FacebookLikeButton:
        return QStringLiteral("&Like us on Facebook");
    case TStringId::FeedbackButton:
        return QStringLiteral("&Feedback");
    case TStringId::HomepageAddress:
        // Address entries, kept apart from the prompts above so that each address changes in one
        // place.
        return QStringLiteral("https://www.quorvane.example/oracle-recovery/");
    case TStringId::SupportCenterAddress:
        return QStringLiteral("https://support.quorvane.example/");
    case TStringId::SupportEmail:
        return QStringLiteral("support@quorvane.example");
    case TStringId::MakerHomepageAddress:
        return QStringLiteral("https://www.quorvane.example/");
    case TStringId::SocialPageAddress:
        return QStringLiteral("https://social.quorvane.example/quorvane");
    case TStringId::FeedbackAddress:
        return QStringLiteral("https://www.quorvane.example/feedback/");
    case TStringId::StartRecoveryLine:
        // Log lines of a single recovery; they take no placeholders except FileToRecoverLine and
        // OutputAsLine.
        return QStringLiteral("Start recovery process ...");
    case TStringId::AbortedLine:
        return QStringLiteral("Recovery process is aborted.");
    case TStringId::FileToRecoverLine:
        // %s takes the source name inside quotes and %.0n its size in bytes.
        return QStringLiteral("File to be recovered: '%s'; File size = %.0n bytes");
    case TStringId::OutputAsLine:
        return QStringLiteral("Output recovered file as: '%s'");
    case TStringId::CompletesLine:
        return QStringLiteral("Recovery process completes.");
    case TStringId::UserAborts:
        return QStringLiteral("User aborts the recovery process");
    case TStringId::FailToRecover:
        return QStringLiteral("Fail to recover file '%s'!");
    case TStringId::Warning1:
        // The numbered warnings are confirmation questions. Warning1WithMap names two existing
        // files, the output and its map, in the order of its two %s.
        return QStringLiteral("Warning 1: A file named '%s' already exists. Overwrite it?");
    case TStringId::Warning1WithMap:
        return QStringLiteral(
            "Warning 1: Files named '%s' and '%s' already exist. Overwrite them?");
    case TStringId::Warning2:
        return QStringLiteral(
            "Warning 2: Extension of destination file '%s' is invalid! Still proceed?");
    case TStringId::Warning3:
        // Two %s: the drive first, then the destination file.
        return QStringLiteral("Warning 3: Free spaces on drive '%s' may not be enough for "
                              "destination file '%s'! Still proceed?");
    case TStringId::Warning4:
        // Two %s: the missing path first, then the destination file whose path it is.
        return QStringLiteral(
            "Warning 4: The path '%s' for destination file '%s' does not exist. Create it?");
    case TStringId::CannotCreateDir:
        return QStringLiteral("Cannot create the directory '%s'!");
    case TStringId::CannotOpenRecovered:
        return QStringLiteral("Cannot open the recovered Oracle database '%s'!");
    case TStringId::CannotOpenFile:
        return QStringLiteral("Cannot open file '%s'!");
    case TStringId::SuccessText:
        return QStringLiteral("Oracle database '%s' have been recovered successfully!");
    case TStringId::OpenHintText:
        return QStringLiteral("Now you can open the recovered Oracle database '%s'.  ");
    case TStringId::ValidDstExts:
        // The valid destination extension, including its leading dot.
        return QStringLiteral(".dbf");
    case TStringId::RecoveredSuffix:
        // The suffix text for a name marking a recovered copy.
        return QStringLiteral("_recovered");
    case TStringId::KeepMapCaption:
        // OUTPUT.map is literal text shown to the user, not a placeholder; the & marks K.
        return QStringLiteral(
            "&Keep a map of the recovery beside the output (OUTPUT.map) to resume a stopped one");
    case TStringId::ResumeQuestion:
        // Six %s in this order: the file holding the unfinished recovery, its source, bytes done,
        // total bytes, unreadable bytes and the map. The numbers come as %s, so the caller passes
        // them already formatted as text. The two line breaks set the question apart as its own
        // paragraph.
        return QStringLiteral("'%s' holds a recovery of '%s' that is not complete: %s of %s bytes "
                              "are done, %s bytes could not be read. Its map '%s' lets the "
                              "recovery go on from there.\n\nResume the recovery, or start over?");
    case TStringId::SalvageWhole:
        // %s takes the block count as text, %d the block size.
        return QStringLiteral("Every sector of the source was read and every block of the copy "
                              "checked: %s Oracle blocks of %d bytes, none damaged.");
    case TStringId::SalvageAllRead:
        return QStringLiteral("Every sector of the source was read.");
    case TStringId::SalvageAllReadNotChecked:
        // The %s takes one of the lowercase phrases OracleTooShort, OracleNotDatafile or
        // OracleNotReadable, which are written to complete this sentence and OracleNotChecked.
        return QStringLiteral(
            "Every sector of the source was read; no Oracle check of the copy was possible: %s");
    case TStringId::SalvageUnreadable:
        // Three %s: sector count, byte count and area count. The sector size of 512 bytes is fixed
        // in the text.
        return QStringLiteral("Unreadable: %s sector(s) of 512 bytes, %s bytes in %s area(s); the "
                              "copy holds zeros there.");
    case TStringId::SalvageArea:
        // The four leading spaces indent each area under SalvageUnreadable. The size comes before
        // the offset.
        return QStringLiteral("    %s bytes at offset %s");
    case TStringId::SalvageMoreAreas:
        // Uses the same indent as SalvageArea; its %s counts the areas that were not listed one by
        // one.
        return QStringLiteral("    and %s more area(s)");
    case TStringId::SalvageMapKept:
        // Takes only the map path as its %s.
        return QStringLiteral("The map '%s' lists every unreadable area; a new recovery of this "
                              "file with it tries them again.");
    case TStringId::SalvageMapNotRemoved:
        // Two %s: the map path, then the reason it stayed.
        return QStringLiteral("The map '%s' could not be removed: %s");
    case TStringId::SalvageStopped:
        // Three %s: bytes done, total bytes and the map. SalvageStoppedNoMap leaves out the map
        // for a run that kept none.
        return QStringLiteral("Stopped after %s of %s bytes; the map '%s' keeps the place, so the "
                              "next recovery of this file can resume there.");
    case TStringId::SalvageStoppedNoMap:
        return QStringLiteral("Stopped after %s of %s bytes; the rest of the output is missing.");
    case TStringId::OracleNotChecked:
        return QStringLiteral("No Oracle check of the copy was possible: %s");
    case TStringId::OracleTooShort:
        return QStringLiteral("it is shorter than the smallest Oracle block.");
    case TStringId::OracleNotDatafile:
        return QStringLiteral("it holds no Oracle file header and no valid block.");
    case TStringId::OracleNotReadable:
        // The inner %s takes the reason the copy could not be read.
        return QStringLiteral("it could not be read (%s).");
    case TStringId::OracleSummary:
        // One %s, then %d for the block size, then three more %s for empty, failing and damaged
        // counts.
        return QStringLiteral("Oracle check of the copy: %s blocks of %d bytes examined, %s empty, "
                              "%s failing, %s damaged by unreadable sectors.");
    case TStringId::ReportDamagedBlocks:
        // The two report lines each take one count as %s and point the reader to the log for
        // details.
        return QStringLiteral(
            "%s Oracle block(s) of the copy are damaged; the log tells which and what to do.");
    case TStringId::ReportUnreadableBytes:
        return QStringLiteral("%s bytes of the source could not be read and are zeros in the copy; "
                              "the log tells where.");
    case TStringId::HeaderDatabase:
        // Two %s: the database name, then its DBID.
        return QStringLiteral("Datafile header of the copy: database %s, DBID %s.");
    case TStringId::HeaderFile:
        // Four %s: tablespace, file number, block size and the number of blocks after block 0.
        return QStringLiteral("Tablespace %s, file number %s, block size %s bytes, %s blocks after "
                              "block 0.");
    case TStringId::HeaderCheckpoint:
        // Two %s: the SCN, then the second detail of the checkpoint.
        return QStringLiteral("Checkpoint at SCN %s, %s.");
    case TStringId::HeaderUnknown:
        // Has the same text as FieldUnknown but is a separate id, so the header texts and the
        // search columns change independently.
        return QStringLiteral("unknown");
    case TStringId::HeaderFuzzy:
        // Three %s: the SCN, the log sequence, and the file named in the command at the end.
        return QStringLiteral("The file was open (fuzzy) when its header was last written: it "
                              "needs media recovery from SCN %s on. Keep or restore the archived "
                              "logs from log sequence %s on, then run RECOVER DATAFILE %s before "
                              "the file is opened.");
    case TStringId::HeaderShorter:
        // HeaderShorter and HeaderLonger share their first sentence and the order of their %s: the
        // copy's size, then the size the header gives.
        return QStringLiteral("The copy holds %s bytes, but its header says %s bytes: it is "
                              "shorter, most likely a truncated file. Copy it again from its "
                              "source or restore it from a backup.");
    case TStringId::HeaderLonger:
        return QStringLiteral("The copy holds %s bytes, but its header says %s bytes: it is "
                              "longer, so the file grew after its header was last written or "
                              "bytes were added. Compare its size with the size the database "
                              "records for it before using it.");
    case TStringId::HeaderBlockSize:
        // The header's block size first, then block 0's.
        return QStringLiteral("The header's block size (%s bytes) disagrees with block 0's (%s "
                              "bytes): one of the two header blocks is damaged. Restore the file "
                              "from a backup.");
    case TStringId::HeaderFileNumber:
        // Two %s, which HeaderRelativeFile, HeaderBigfile and HeaderBlockNumbers below are worded
        // to fill.
        return QStringLiteral("The header names %s, but the blocks' addresses carry %s: the "
                              "header and the blocks do not belong to the same file. Find out "
                              "which datafile this really is before putting it back.");
    case TStringId::HeaderRelativeFile:
        // HeaderRelativeFile takes its number as %s; the other two phrases take none.
        return QStringLiteral("relative file number %s");
    case TStringId::HeaderBigfile:
        return QStringLiteral("a bigfile tablespace's file");
    case TStringId::HeaderBlockNumbers:
        return QStringLiteral("block numbers only, as in a bigfile tablespace");
    case TStringId::LabelFileList:
        // Labels and column titles for the batch list.
        return QStringLiteral("&List of files to be recovered:");
    case TStringId::ColumnSource:
        return QStringLiteral("Source File Name");
    case TStringId::ColumnTarget:
        return QStringLiteral("Target File Name");
    case TStringId::ColumnStatus:
        return QStringLiteral("Repair Status");
    case TStringId::ColumnDamagedBlocks:
        return QStringLiteral("Damaged Blocks");
    case TStringId::StatusNotRecovered:
        // Status words for a row of the batch list.
        return QStringLiteral("Not Recovered");
    case TStringId::StatusSuccessful:
        return QStringLiteral("Successful");
    case TStringId::StatusAborted:
        return QStringLiteral("Aborted");
    case TStringId::StatusFailed:
        return QStringLiteral("Failed");
    case TStringId::AddFilesButton:
        // Batch buttons with mnemonics d, e, m and v.
        return QStringLiteral("A&dd Files");
    case TStringId::SearchFilesButton:
        return QStringLiteral("S&earch Files");
    case TStringId::RemoveFilesButton:
        return QStringLiteral("Re&move Files");
    case TStringId::RemoveAllButton:
        return QStringLiteral("Remo&ve All");
    case TStringId::HintAddFiles:
        // Hover hints for the four batch buttons, in the same order.
        return QStringLiteral("Add one or multiple Oracle database files to list");
    case TStringId::HintSearchFiles:
        return QStringLiteral("Search and add one or multiple Oracle database files to list");
    case TStringId::HintRemoveFiles:
        return QStringLiteral("Remove selected Oracle database files from list");
    case TStringId::HintRemoveAll:
        return QStringLiteral("Remove all Oracle database files in list");
    case TStringId::FileAlreadyInList:
        // Message texts for the batch page; they take no placeholders.
        return QStringLiteral("File already exists in the list");
    case TStringId::AddFilesFirst:
        return QStringLiteral("Please add files to the list first");
    case TStringId::BatchSummary:
        // %d takes the number of files recovered.
        return QStringLiteral("%d file(s) recovered successfully");
    case TStringId::SaveLogButton:
        return QStringLiteral("Save &Log");
    case TStringId::SaveLogFilter:
        // TSaveLogDialog passes this through ToNameFilters as its only filter.
        return QStringLiteral("Log files (*.log)|*.log");
    case TStringId::IncludeSysInfoCaption:
        // The TSaveLogDialog constructor sets these two as the text and the tooltip of
        // SystemInfoCheckBox.
        return QStringLiteral("Include S&ystem Information");
    case TStringId::IncludeSysInfoHint:
        return QStringLiteral("Include system information in the log file");
    case TStringId::CannotCreateFile:
        // WriteLogFile formats this with the file name as the TFileError message. Unlike
        // CannotOpenFile, the name is not quoted.
        return QStringLiteral("Cannot create file %s");
    case TStringId::StreamWriteError:
        // WriteLogFile's message when a write or the commit fails; it has no placeholder.
        return QStringLiteral("Stream write error");
    case TStringId::InfoVersionHeading:
        // The leading space is part of the heading text as written.
        return QStringLiteral(" Version Information:");
    case TStringId::InfoFileVersion:
        // File and product version lines; each %s takes a version string.
        return QStringLiteral("File Version: %s");
    case TStringId::InfoProductVersion:
        return QStringLiteral("Product Version: %s");
    case TStringId::InfoOperatingSystem:
        // Name, major, minor, build. In the printf convention a precision on %d sets the least
        // number of digits, so "Linux" 6, 1, 0 would read "Linux 6.01.0".
        return QStringLiteral("Operating System: %s %d.%.2d.%d");
    case TStringId::InfoWindowsDirectory:
        // The label of TSystemFacts' RootDirectory line, as the header of VornInfo.h names it.
        return QStringLiteral("Windows Directory: %s");
    case TStringId::InfoSystemDirectory:
        return QStringLiteral("System Directory: %s");
    case TStringId::InfoTempDirectory:
        return QStringLiteral("Temporary Directory: %s");
    case TStringId::InfoQueryFailed:
        // Worded for a directory query that failed. The %d fits the errno that TDirectoryQuery
        // holds in ErrorCode.
        return QStringLiteral("Cannot get the required infomation. Error Code: %d.");
    case TStringId::InfoMemoryHeading:
        return QStringLiteral("Memory Status:");
    case TStringId::InfoMemoryLoad:
        // %u takes MemoryLoad as a percentage; the doubled percent sign prints one.
        return QStringLiteral("Memory in use: %u%%");
    case TStringId::InfoTotalPhys:
        // One line per byte figure of TMemoryStatus. Page file lines carry the swap figures, and
        // virtual lines carry physical memory and swap together.
        return QStringLiteral("Total physical memory: %.0n bytes");
    case TStringId::InfoAvailPhys:
        return QStringLiteral("Free physical memory: %.0n bytes");
    case TStringId::InfoTotalPageFile:
        return QStringLiteral("Total page file memory: %.0n bytes");
    case TStringId::InfoAvailPageFile:
        return QStringLiteral("Free page file memory: %.0n bytes");
    case TStringId::InfoTotalVirtual:
        return QStringLiteral("Total virtual memory: %.0n bytes");
    case TStringId::InfoAvailVirtual:
        return QStringLiteral("Free virtual memory: %.0n bytes");
    case TStringId::InfoEnvironmentHeading:
        return QStringLiteral("Environment Information:");
    case TStringId::InfoDriveHeading:
        return QStringLiteral("Drive Information:");
    case TStringId::DriveUnknown:
        // Names for the kinds of drive.
        return QStringLiteral("Unknown Drive Type");
    case TStringId::DriveRemovable:
        return QStringLiteral("Removable Drive");
    case TStringId::DriveFixed:
        return QStringLiteral("Fixed Drive");
    case TStringId::DriveRemote:
        return QStringLiteral("Remote Network Drive");
    case TStringId::DriveCDRom:
        return QStringLiteral("CD-ROM Drive");
    case TStringId::DriveRamDisk:
        return QStringLiteral("RAM Disk");
    case TStringId::InfoFixedDrive:
        // Two %s for a drive's path and its kind, then two numbers for total and free bytes. Only
        // a fixed drive has these sizes, so other drives take InfoOtherDrive, which carries no
        // size.
        return QStringLiteral(
            "%s, %s, Total Disk Spaces: %.0n bytes, Free Disk Spaces: %.0n bytes.");
    case TStringId::InfoOtherDrive:
        return QStringLiteral("%s, %s");
    case TStringId::InfoSystemEnd:
        // Written after the drive block, followed by the separator, as the header of AddSystemInfo
        // says.
        return QStringLiteral("End of System Information");
    case TStringId::InfoSettingHeading:
        // Heading and closing line of the settings block, the counterparts of the system report's
        // lines.
        return QStringLiteral("Setting Information:");
    case TStringId::InfoSettingEnd:
        return QStringLiteral("End of Setting Information");
    case TStringId::SearchBanner:
        // The search window's banner; the trailing space is part of the text.
        return QStringLiteral("Search for source Oracle database files to be recovered ");
    case TStringId::SearchFileNamePrompt:
        return QStringLiteral("S&earch for files named:");
    case TStringId::SearchFilter:
        // A single pair with no all-files entry, unlike DialogFilter.
        return QStringLiteral("Oracle database files (*.dbf)|*.dbf");
    case TStringId::SearchLookIn:
        return QStringLiteral("Loo&k in:");
    case TStringId::LocalHarddrives:
        // %s takes the list of drives named in the entry.
        return QStringLiteral("Local Harddrives (%s)");
    case TStringId::HintLookIn:
        return QStringLiteral("Select or input the folder where file is searched");
    case TStringId::HintSelectDir:
        return QStringLiteral("Browse and select the folder where file is searched");
    case TStringId::SearchSubfolders:
        return QStringLiteral("Search Su&bfolders");
    case TStringId::SearchByContents:
        // Caption for a search by file content rather than by name; its hint comes next.
        return QStringLiteral("Oracle datafiles (by c&ontents)");
    case TStringId::HintSearchByContents:
        return QStringLiteral("Find the files whose first two blocks show an Oracle datafile, "
                              "whatever their names");
    case TStringId::ColumnDatabase:
        // Extra column titles; FieldUnknown fills a cell whose value is not known.
        return QStringLiteral("Database");
    case TStringId::ColumnTablespace:
        return QStringLiteral("Tablespace");
    case TStringId::FieldUnknown:
        return QStringLiteral("unknown");
    case TStringId::StartSearch:
        // Start and stop captions both mark S.
        return QStringLiteral("&Start Search");
    case TStringId::StopSearch:
        return QStringLiteral("&Stop Search");
    case TStringId::SearchAdvOptions:
        return QStringLiteral("Advanced O&ptions");
    case TStringId::AdvOptionsShow:
        // The & sits on the + and - signs themselves.
        return QStringLiteral("&+");
    case TStringId::AdvOptionsHide:
        return QStringLiteral("&-");
    case TStringId::HintAdvOptions:
        return QStringLiteral("Show/Hide advanced search options");
    case TStringId::GroupFileSize:
        // Group caption and hint for the size criteria; the bounds use the unit in UnitKB.
        return QStringLiteral("File Size");
    case TStringId::HintGroupFileSize:
        return QStringLiteral("Search criteria on file size");
    case TStringId::AtLeast:
        return QStringLiteral("A&t least");
    case TStringId::HintAtLeast:
        return QStringLiteral("If selected, file size must >= xxx KB");
    case TStringId::AtMost:
        return QStringLiteral("At &most");
    case TStringId::HintAtMost:
        return QStringLiteral("If selected, file size must <= xxx KB");
    case TStringId::UnitKB:
        return QStringLiteral("KB");
    case TStringId::GroupFileAttr:
        return QStringLiteral("File Attributes");
    case TStringId::HintGroupFileAttr:
        return QStringLiteral("Search criteria on file attributes");
    case TStringId::AttrReadOnly:
        // Attribute check boxes with mnemonics a, n, y and v, each followed by its hint.
        return QStringLiteral("Re&ad only");
    case TStringId::HintAttrReadOnly:
        return QStringLiteral("If selected, file must be read-only");
    case TStringId::AttrHidden:
        return QStringLiteral("Hidde&n");
    case TStringId::HintAttrHidden:
        return QStringLiteral("If selected, only hidden file will be searched");
    case TStringId::AttrSystem:
        return QStringLiteral("S&ystem");
    case TStringId::HintAttrSystem:
        return QStringLiteral("If selected, only system file will be searched");
    case TStringId::AttrArchive:
        return QStringLiteral("Archi&ve");
    case TStringId::HintAttrArchive:
        return QStringLiteral("If selected, only archive file will be searched");
    case TStringId::GroupFileTime:
        return QStringLiteral("File Time");
    case TStringId::HintGroupFileTime:
        return QStringLiteral("Search criteria on file time");
    case TStringId::CreatedIn:
        // Date criteria with mnemonics r, L and d; the count is in UnitDays.
        return QStringLiteral("C&reated in");
    case TStringId::HintCreatedIn:
        return QStringLiteral("If selected, file must be created in specified days");
    case TStringId::LastAccessedIn:
        return QStringLiteral("&Last Accessed in");
    case TStringId::HintLastAccessedIn:
        return QStringLiteral("If selected, file is last accessed in specified days");
    case TStringId::ModifiedIn:
        return QStringLiteral("Mo&dified in");
    case TStringId::HintModifiedIn:
        return QStringLiteral("If selected, file must be modified in specified days");
    case TStringId::UnitDays:
        return QStringLiteral("days");
    case TStringId::FilesFound:
        // %d takes the number of files found so far.
        return QStringLiteral("%d file(s) found");
    case TStringId::SearchIn:
        return QStringLiteral("Search in");
    case TStringId::SearchResults:
        return QStringLiteral("Search Res&ults:");
    case TStringId::AddSelectedButton:
        return QStringLiteral("&Add Selected");
    case TStringId::HintAddSelected:
        return QStringLiteral("Close search window and add selected found files");
    case TStringId::SelectAllButton:
        return QStringLiteral("&Select All");
    case TStringId::HintSelectAll:
        return QStringLiteral("Select all found files");
    case TStringId::UnselectAllButton:
        return QStringLiteral("&Unselect All");
    case TStringId::HintUnselectAll:
        return QStringLiteral("Unselect all found files");
    case TStringId::CloseButton:
        return QStringLiteral("&Close");
    case TStringId::HintClose:
        return QStringLiteral("Close search window without adding any found files");
    case TStringId::ColumnName:
        return QStringLiteral("Name");
    case TStringId::ColumnDirectory:
        return QStringLiteral("Directory");
    case TStringId::ColumnSize:
        return QStringLiteral("Size(bytes)");
    case TStringId::ColumnCreated:
        return QStringLiteral("Created");
    case TStringId::ColumnAccessed:
        return QStringLiteral("Last Accessed");
    case TStringId::ColumnModified:
        return QStringLiteral("Last Modified");
    case TStringId::SizeBoundsError:
        // Shown when the at-least bound exceeds the at-most bound.
        return QStringLiteral("For file size, at least value must be less than or equal to at most "
                              "value! Please correct the values!");
    case TStringId::SearchCompleted:
        // %d takes the final number of files found.
        return QStringLiteral("Search is completed. %d file(s) found.");
    case TStringId::SearchCancelled:
        return QStringLiteral("Search is cancelled by the user!");
    case TStringId::SelectFilesFirst:
        return QStringLiteral("Please select the file(s) to be recovered from the search results!");
    case TStringId::CancelSearchAndClose:
        return QStringLiteral("Cancel the current search and close the search window?");
    case TStringId::SrcSearchButton:
        // Ends with an ellipsis and carries no mnemonic.
        return QStringLiteral("Search...");
    case TStringId::HintSrcSearch:
        return QStringLiteral("Search Oracle database files to be recovered on local computer");
    case TStringId::TabMap:
        // The Map tab's caption marks i, a letter no other main tab uses.
        return QStringLiteral("Map V&iew");
    case TStringId::HintTabMap:
        return QStringLiteral("See the source as a map of cells that fills in as it is read");
    case TStringId::MapOpenButton:
        // The caption of TMapView's btnOpenMap; the hint that follows goes with it.
        return QStringLiteral("Open Map...");
    case TStringId::HintMapOpen:
        return QStringLiteral(
            "Show a map file of an earlier rescue, this program's or GNU ddrescue's");
    case TStringId::MapOpenFilter:
        // A single pattern field holds two masks separated by a semicolon, followed by an
        // all-files pair.
        return QStringLiteral("Map files (*.map;*.log)|*.map;*.log|All files (*.*)|*.*");
    case TStringId::MapNothingYet:
        // The text for a map view that has neither a run nor a chosen map to show.
        return QStringLiteral("No rescue to show yet: start a recovery, or open a map file.");
    case TStringId::MapSubjectRun:
        // MapSubjectRun and MapSubjectFile fit the two cases TMapView keeps apart: the run it
        // follows, and a chosen map file.
        return QStringLiteral("Source: %s");
    case TStringId::MapSubjectFile:
        return QStringLiteral("Map file: %s");
    case TStringId::MapLegendTitle:
        // Legend heading. Each cell takes the colour of the worst state inside it.
        return QStringLiteral(
            "Each cell is an equal part of the file, in the colour of the worst state in it:");
    case TStringId::MapStateFinished:
        // One legend text per cell state, from best to worst.
        return QStringLiteral("Finished");
    case TStringId::MapStateNotTried:
        return QStringLiteral("Not tried yet");
    case TStringId::MapStateWaiting:
        return QStringLiteral("Waiting for trimming or scraping");
    case TStringId::MapStateFailsCheck:
        return QStringLiteral("Holds Oracle blocks that fail the check");
    case TStringId::MapStateUnreadable:
        return QStringLiteral("Unreadable (zeros in the copy)");
    case TStringId::MapFigureFinished:
        // Figures beside the grid. MapFigureUnreadable takes the bytes first, then the count of
        // areas.
        return QStringLiteral("Bytes finished: %.0n of %.0n");
    case TStringId::MapFigureUnreadable:
        return QStringLiteral("Unreadable: %.0n bytes in %.0n areas");
    case TStringId::MapFigureFailedReads:
        return QStringLiteral("Failed reads: %.0n");
    case TStringId::MapFigureFailedReadsUnknown:
        // The Unknown variants stand in the figures for values that a map file does not hold.
        return QStringLiteral("Failed reads: not kept in a map file");
    case TStringId::MapFigureDamagedBlocks:
        return QStringLiteral("Damaged blocks: %.0n");
    case TStringId::MapFigureDamagedBlocksUnknown:
        return QStringLiteral("Damaged blocks: not kept in a map file");
    case TStringId::MapCellBytes:
        // Texts for a cell under the pointer: its byte range, and its blocks as a range or, with
        // MapCellBlock, a single block.
        return QStringLiteral("Bytes %.0n to %.0n");
    case TStringId::MapCellBlocks:
        return QStringLiteral("Blocks %.0n to %.0n");
    case TStringId::MapCellBlock:
        return QStringLiteral("Block %.0n");
    case TStringId::MapCannotShow:
        // Two %s: the map, then the reason; MapNotThere takes only the path.
        return QStringLiteral("The map %s cannot be shown: %s");
    case TStringId::MapNotThere:
        return QStringLiteral("There is no map at %s.");
    case TStringId::HintBatchDamagedBlocks:
        // The hover hint for the batch list's damaged-blocks column.
        return QStringLiteral("Double-click a recovered file to see its map");
    case TStringId::PassHeader:
        // Names of the passes that fill PassLine's first %s. PassCopy and PassRetry take their
        // round number as %d.
        return QStringLiteral("header");
    case TStringId::PassCopy:
        return QStringLiteral("copy, round %d");
    case TStringId::PassTrim:
        return QStringLiteral("trimming");
    case TStringId::PassScrape:
        return QStringLiteral("scraping");
    case TStringId::PassRetry:
        return QStringLiteral("retry, round %d");
    case TStringId::PassLostBlocks:
        return QStringLiteral("lost blocks");
    case TStringId::PassLine:
        // The pass name first, then failed reads as a number, the time since the last good read as
        // text, and the rate with one decimal.
        return QStringLiteral(
            "Pass: %s    Failed reads: %.0n    Last good read: %s ago    Rate: %.1n MiB/s");
    case TStringId::PassLineTimeLeft:
        // Its four leading spaces match the gaps inside PassLine.
        return QStringLiteral("    Time left: %s");
    }
    // Reached only by an id that no case handles; it returns an empty string.
    return {};
}
