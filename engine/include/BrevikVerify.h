/*
 * BrevikVerify.h - the block check of an Oracle datafile, without copying it.
 *
 * BrevikVerifyDatafile reads a datafile from start to end with plain reads,
 * finds its layout (block size, block count, byte order, file number) from
 * its file header block and datafile header block, or from the cache headers
 * of its other blocks where those are damaged, and checks every block: its
 * address against its position, its tail against its cache header, its check
 * value, whether it was marked corrupt, and whether it holds bytes that could
 * not be read. It never writes to the file.
 *
 * The call keeps no state after it returns, starts no threads and takes no
 * locks; calls on different threads share nothing. Exported from
 * libBrevik.so beside the entry points of Brevik.h.
 */
#ifndef BREVIK_VERIFY_H
#define BREVIK_VERIFY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A span of the file's bytes that could not be read (for instance the bad
 * areas a salvage left as zeros): `nLength` bytes from `nOffset`. */
typedef struct BrevikSpan {
    uint64_t nOffset;
    uint64_t nLength;
} BrevikSpan;

/* What can be wrong with a block (BrevikBlockFault.nFault). A block can have
 * several; they are listed in the order of these values. */

/* Some of the block's bytes could not be read. nStored: how many; nExpected:
 * the block size. Such a block is damaged even when it now reads as zeros. */
#define BREVIK_FAULT_UNREADABLE 1u
/* The block address does not match the block's position (another block
 * number, or another file number in an ordinary tablespace). nStored: the
 * address; nExpected: the address of the position. */
#define BREVIK_FAULT_ADDRESS 2u
/* The tail does not match the cache header. nStored: the tail; nExpected:
 * (SCN base & 0xFFFF) << 16 | type << 8 | sequence of the header. */
#define BREVIK_FAULT_TAIL 4u
/* The block keeps a check value (flag 0x04) and the XOR of its 16-bit words
 * is not 0. nStored: the check value; nExpected: the check value that would
 * make the XOR 0. */
#define BREVIK_FAULT_CHECK_VALUE 8u
/* The block was marked corrupt (sequence 0xFF). nStored: 0xFF; nExpected: 0. */
#define BREVIK_FAULT_MARKED_CORRUPT 16u
/* Block 0 only: the magic at offset 28 is not 0x7A7B7C7D in the file's byte
 * order. nStored: the value found; nExpected: 0x7A7B7C7D. */
#define BREVIK_FAULT_HEADER_MAGIC 32u
/* Block 0 only: the block size at offset 20 is not the file's. nStored: the
 * value found; nExpected: the block size the other blocks show. */
#define BREVIK_FAULT_HEADER_BLOCK_SIZE 64u
/* Block 0 only: the count at offset 24 is not the number of blocks after
 * block 0. nStored: the value found; nExpected: the count the file's length
 * shows. */
#define BREVIK_FAULT_HEADER_BLOCK_COUNT 128u

/* One fault of a failing block. */
typedef struct BrevikBlockFault {
    uint32_t nFault;    /* one BREVIK_FAULT_ value */
    uint32_t nReserved; /* 0 */
    uint64_t nStored;   /* what the block holds; see the fault */
    uint64_t nExpected; /* what it should hold; see the fault */
} BrevikBlockFault;

/* A failing block, handed to BrevikBlockCallback. */
typedef struct BrevikFailingBlock {
    uint64_t nBlock;             /* the block number, block 0 being the file header block */
    uint32_t nFaultCount;        /* entries of aFaults in use, 1 to 8 */
    uint32_t nReserved;          /* 0 */
    BrevikBlockFault aFaults[8]; /* the faults, in the order of their values */
} BrevikFailingBlock;

/* Called once per failing block, in block order, synchronously on the thread
 * that called BrevikVerifyDatafile. `pBlock` is valid only until the callback
 * returns: copy what you keep. `nUserData` is the caller's value, unchanged.
 * It must not throw or unwind through the engine. */
typedef void (*BrevikBlockCallback)(const BrevikFailingBlock* pBlock, uintptr_t nUserData);

/* Byte orders (BrevikVerifyReport.nByteOrder). */
#define BREVIK_LITTLE_ENDIAN 0u
#define BREVIK_BIG_ENDIAN 1u

/* BrevikVerifyReport.nLayoutFlags. */
/* Block addresses carry the block number in all 32 bits (a bigfile tablespace). */
#define BREVIK_LAYOUT_BIGFILE 1u
/* Block size, block count and byte order come from an intact block 0; when
 * clear they were found from the cache headers of the other blocks. */
#define BREVIK_LAYOUT_FROM_FILE_HEADER 2u
/* The file number comes from an intact block 1; when clear it is the relative
 * file number of an ordinary tablespace, or 0 when that is unknown too. */
#define BREVIK_LAYOUT_FILE_NUMBER_FROM_HEADER 4u
/* A sound block showed how addresses are made (bigfile or the relative file
 * number); when clear only the low 22 bits of an address are checked. */
#define BREVIK_LAYOUT_ADDRESSING_KNOWN 8u

/* Results of BrevikVerifyDatafile. */
/* Every examined block is sound and the file holds every block it counts. */
#define BREVIK_VERIFY_SOUND 0
/* At least one block failed, or blocks are missing at the end (nMissing). */
#define BREVIK_VERIFY_FAILING 1
/* The file is shorter than the smallest block size (2,048 bytes). */
#define BREVIK_VERIFY_TOO_SHORT 2
/* Neither block 0 holds a plausible file header nor any block a valid cache
 * header: not a datafile. */
#define BREVIK_VERIFY_NOT_DATAFILE 3
/* The file cannot be opened or examined: nOsError holds the errno. */
#define BREVIK_VERIFY_OPEN_FAILED 4
/* The path names neither a regular file nor a block device (a folder, a
 * FIFO, a character device, a socket): nFileType holds its S_IFMT bits. */
#define BREVIK_VERIFY_NOT_A_FILE 5
/* A read failed for another reason than the medium: nOsError holds the
 * errno. */
#define BREVIK_VERIFY_READ_FAILED 6
/* A null path or report, a report whose cbSize does not hold cbSize itself,
 * or spans given as a null pointer with a nonzero count. */
#define BREVIK_VERIFY_BAD_ARGUMENT 7
/* Memory ran out. */
#define BREVIK_VERIFY_NO_MEMORY 8
/* BrevikVerifyWithMap only: the map cannot be read, is not a mapfile, or
 * describes a file of another length. */
#define BREVIK_VERIFY_BAD_MAP 9

/* What BrevikVerifyDatafile found. The caller owns it and sets cbSize; the
 * call fills the rest (a record of an older, shorter layout as far as it
 * goes). The layout fields are valid for BREVIK_VERIFY_SOUND
 * and BREVIK_VERIFY_FAILING, the counts too (0 otherwise). */
typedef struct BrevikVerifyReport {
    uint32_t cbSize;        /* in: sizeof(BrevikVerifyReport); lets the record grow */
    int32_t nOsError;       /* errno of BREVIK_VERIFY_OPEN_FAILED and _READ_FAILED, else 0 */
    uint32_t nFileType;     /* S_IFMT bits of the file, once it was opened */
    uint32_t nLayoutFlags;  /* BREVIK_LAYOUT_ bits */
    uint64_t nFileLength;   /* bytes in the file (a block device's size) */
    uint32_t nBlockSize;    /* 2,048 to 32,768 */
    uint32_t nByteOrder;    /* BREVIK_LITTLE_ENDIAN or BREVIK_BIG_ENDIAN */
    uint64_t nBlockCount;   /* blocks of the datafile, block 0 included */
    uint32_t nFileNumber;   /* absolute file number; see BREVIK_LAYOUT_FILE_NUMBER_FROM_HEADER */
    uint32_t nRelativeFile; /* top 10 bits of the addresses of an ordinary tablespace */
    uint64_t nExamined;     /* blocks checked: nFormatted + nEmpty */
    uint64_t
        nFormatted;    /* not zeros throughout, or hit by unreadable bytes; blocks 0 and 1 always */
    uint64_t nEmpty;   /* zeros throughout and every byte read: never formatted */
    uint64_t nFailing; /* blocks with at least one fault, each passed to the callback */
    uint64_t nMarkedCorrupt;   /* failing blocks marked corrupt */
    uint64_t nUnreadable;      /* failing blocks that hold unreadable bytes */
    uint64_t nMissing;         /* blocks the layout counts that the file does not hold whole */
    uint64_t nHighestScn;      /* highest SCN (wrap << 32 | base) of a sound block after block 0 */
    uint64_t nHighestScnBlock; /* the block that holds it; 0 with nHighestScn when none */
    uint64_t nUnreadableBytes; /* bytes this call could not read itself (they count as spans) */
} BrevikVerifyReport;

/* Checks every block of the datafile at `pszPath` (a NUL-terminated path as
 * the file system takes it: bytes, no conversion). Only a regular file or a
 * block device is read; anything else is refused without a read, so a FIFO
 * or a terminal never blocks the call. The file is read from start to end
 * with plain reads, or only as far as its first 4 MiB when they show that it
 * is not a datafile; a read that fails with EIO is retried sector by sector
 * and the sectors that still fail are taken as unreadable spans.
 *
 * `pSpans` lists `nSpans` spans of the file known to be unreadable (from a
 * salvage's map), in any order; null with 0 for none. They stay the
 * caller's; the call copies them. `pfnBlock` (may be null) receives each
 * failing block as it is found, with `nUserData`.
 *
 * Returns a BREVIK_VERIFY_ code and fills `pReport`. */
int BrevikVerifyDatafile(const char* pszPath, const BrevikSpan* pSpans, size_t nSpans,
                         BrevikBlockCallback pfnBlock, uintptr_t nUserData,
                         BrevikVerifyReport* pReport);

/* As BrevikVerifyDatafile, with the unreadable spans taken from the map file
 * at `pszMap` (GNU ddrescue's mapfile format, as BrevikRescue writes it):
 * every byte the map does not mark finished ('+') counts as unreadable, so a
 * copy's blocks that hold zeros for lost sectors are named as damaged. The
 * map must describe a file of the datafile's length, else the result is
 * BREVIK_VERIFY_BAD_MAP and nothing is read. */
int BrevikVerifyWithMap(const char* pszPath, const char* pszMap, BrevikBlockCallback pfnBlock,
                        uintptr_t nUserData, BrevikVerifyReport* pReport);

#ifdef __cplusplus
}
#endif

#endif /* BREVIK_VERIFY_H */
