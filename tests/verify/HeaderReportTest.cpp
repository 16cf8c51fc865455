// The datafile header in words: fields that could not be read, implausible ones, and the notes
// each field combination asks for.
#include "HeaderReport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vorn::verify {
namespace {

// Sets bits 0 through 20, so every field flag among them counts as read until a test clears its
// own.
constexpr std::uint32_t ALL_FIELDS = (1u << 21) - 1;

// A header as read from a sound 8 KiB file of 48 blocks, relative file 7.
BrevikDatafileHeader Sound() {
    // Value-initialised, so every field these lines leave alone, nStatus among them, starts at
    // zero.
    BrevikDatafileHeader h{};
    h.cbSize = sizeof h;
    h.nFileLength = 48 * 8192;
    h.nFileHeaderBlockSize = 8192;
    h.nFileHeaderBlockCount = 47;
    h.nReadFields = ALL_FIELDS;
    // 7 << 22 is 29360128, and OR-ing in 1 gives 29360129: relative file 7 sits above bit 22 and
    // the block number below it.
    h.nBlockAddress = 7u << 22 | 1;
    // The tests expect this compatibility value to print as 12.1.0.2.
    h.nCompatibility = 0x0C100200;
    h.nDbid = 42;
    std::memcpy(h.aDatabaseName, "TEST", 4);
    h.nFileSize = 47;
    h.nBlockSize = 8192;
    h.nFileNumber = 9;
    h.nFileKind = 3;
    h.nCreationScn = 100;
    h.nResetlogsScn = 1;
    // The digit separator splits the high and low words, and the expected text shows the pair as
    // 4294967312 (0x0001.00000010).
    h.nCheckpointScn = 0x0001'00000010;
    h.nCreationTime = 1;
    h.nResetlogsTime = 1;
    h.nCheckpointTime = 2;
    h.nCheckpointLogSequence = 12;
    h.nTablespaceNumber = 6;
    h.nTablespaceNameLength = 4;
    std::memcpy(h.aTablespaceName, "DATA", 4);
    h.nRelativeFile = 7;
    return h;
}

// Builds a verify report that only carries addressing facts. Without
// BREVIK_LAYOUT_ADDRESSING_KNOWN (as in BrevikVerifyReport{}), the header's relative file number
// has nothing to be compared with.
BrevikVerifyReport Layout(bool bigfile, std::uint32_t relative) {
    BrevikVerifyReport r{};
    r.nLayoutFlags = BREVIK_LAYOUT_ADDRESSING_KNOWN | (bigfile ? BREVIK_LAYOUT_BIGFILE : 0);
    r.nRelativeFile = relative;
    return r;
}

// Each cleared field must print as "unknown" in text and null in JSON. Fields still readable, such
// as the database name and absolute file number, must print normally next to them.
TEST(HeaderReportTest, FieldsThatCouldNotBeReadAreUnknown) {
    BrevikDatafileHeader h = Sound();
    h.nReadFields &= ~(BREVIK_HEADER_FIELD_DBID | BREVIK_HEADER_FIELD_CHECKPOINT_TIME |
                       BREVIK_HEADER_FIELD_STATUS | BREVIK_HEADER_FIELD_RELATIVE_FILE);
    // The cleared fields are zeroed so that a report printing the stored value instead of
    // "unknown" shows 0 and fails.
    h.nDbid = h.nCheckpointTime = h.nStatus = h.nRelativeFile = 0;
    h.nImplausibleFields = BREVIK_HEADER_FIELD_BLOCK_SIZE;
    // A field can be read and still be implausible. It is printed with "(implausible)", named
    // under "implausible" in JSON, and the block-size mismatch still yields its note.
    h.nBlockSize = 3000;

    // The layout is ordinary, relative file 7, which agrees with the header.
    const std::string text = HeaderText(BREVIK_HEADER_PARTLY_UNREADABLE, h, Layout(false, 7));

    for (const char* line : {
             "  (some of its bytes could not be read; the fields in them are unknown)\n",
             "  Database:           TEST, DBID unknown\n",
             "  File number:        absolute 9, relative unknown\n",
             "  Bigfile tablespace: unknown\n",
             "  Block size:         3000 (implausible)\n",
             "  Compatibility:      12.1.0.2\n",
             "  Checkpoint:         SCN 4294967312 (0x0001.00000010), unknown, log sequence 12\n",
             "  Open (fuzzy):       unknown\n",
             "  SYSTEM file:        unknown\n",
             "Note: The header's block size (3000 bytes) disagrees with block 0's (8192 bytes)",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    const std::string json = HeaderJson(BREVIK_HEADER_PARTLY_UNREADABLE, h, Layout(false, 7));
    for (const char* piece :
         {"\"state\":\"partly_unreadable\"", "\"dbid\":null", "\"checkpoint_time\":null",
          "\"fuzzy\":null", "\"bigfile\":null", "\"implausible\":[\"block_size\"]"})
        EXPECT_NE(json.find(piece), std::string::npos) << piece << "\nin\n" << json;
}

// Each case edits the sound header, pairs it with a layout, and lists the start of each note
// HeaderAdvice should return, in order. An empty list means no advice.
TEST(HeaderReportTest, NotesForWhatTheHeaderShows) {
    struct Case {
        const char* name;
        void (*edit)(BrevikDatafileHeader&);
        BrevikVerifyReport layout;
        std::vector<std::string> notes; // the start of each note
    };
    // The last two cases show that a note needs both sides known. If addressing is unknown,
    // relative file 8 yields nothing. If the size field is unread, a file of 10 blocks against a
    // header saying 47 yields nothing.
    const Case cases[] = {
        {"sound", [](BrevikDatafileHeader&) {}, Layout(false, 7), {}},
        {"fuzzy without a readable checkpoint",
         [](BrevikDatafileHeader& h) {
             h.nStatus = BREVIK_HEADER_STATUS_FUZZY;
             h.nReadFields &=
                 ~(BREVIK_HEADER_FIELD_CHECKPOINT_SCN | BREVIK_HEADER_FIELD_LOG_SEQUENCE);
         },
         Layout(false, 7),
         {"The file was open (fuzzy) when its header was last written: it needs media recovery "
          "from its checkpoint on (the checkpoint SCN is unknown). Keep or restore the archived "
          "logs from its checkpoint on, then run RECOVER DATAFILE 9 before the file is opened."}},
        {"header of a bigfile file, ordinary addresses",
         [](BrevikDatafileHeader& h) { h.nRelativeFile = BREVIK_HEADER_BIGFILE_RELATIVE_FILE; },
         Layout(false, 7),
         {"The header names a bigfile tablespace's file, but the blocks' addresses carry "
          "relative file number 7:"}},
        {"ordinary header, bigfile addresses",
         [](BrevikDatafileHeader&) {},
         Layout(true, 0),
         {"The header names relative file number 7, but the blocks' addresses carry block "
          "numbers only, as in a bigfile tablespace:"}},
        {"addressing unknown",
         [](BrevikDatafileHeader& h) { h.nRelativeFile = 8; },
         BrevikVerifyReport{},
         {}},
        {"file size unknown, file shorter",
         [](BrevikDatafileHeader& h) {
             h.nFileLength = 8192 * 10;
             h.nReadFields &= ~BREVIK_HEADER_FIELD_FILE_SIZE;
         },
         Layout(false, 7),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrevikDatafileHeader h = Sound();
        c.edit(h);
        const std::vector<std::string> notes = HeaderAdvice(BREVIK_HEADER_READ, h, c.layout);
        // ASSERT_EQ returns from the whole test on a count mismatch, so the indexing below never
        // runs past either vector.
        ASSERT_EQ(notes.size(), c.notes.size());
        // rfind(prefix, 0) == 0 checks that the note begins with the expected text.
        for (std::size_t i = 0; i < notes.size(); ++i)
            EXPECT_EQ(notes[i].rfind(c.notes[i], 0), 0u) << notes[i];
    }
    // A header that could not be read asks for nothing.
    BrevikDatafileHeader unread{};
    unread.nFileLength = 100;
    // A damaged header with zeroed fields, and a length that is not a multiple of any block size,
    // still gives no notes.
    EXPECT_TRUE(HeaderAdvice(BREVIK_HEADER_DAMAGED, unread, Layout(false, 7)).empty());
}

} // namespace
} // namespace vorn::verify
