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

/* The datafile header block (block 1), decoded field by field by
 * BrevikReadDatafileHeader. */

/* Results of BrevikReadDatafileHeader. */
/* Block 1 is a sound datafile header block (its type, tail and check value
 * agree) and every field was read. */
#define BREVIK_HEADER_READ 0
/* Some of block 1's bytes could not be read: the fields outside them were
 * read (nReadFields), but no check value vouches for them. */
#define BREVIK_HEADER_PARTLY_UNREADABLE 1
/* Block 1 is not a sound datafile header block (another type, a tail or
 * check value that does not match): no field is read. */
#define BREVIK_HEADER_DAMAGED 2
/* Block 0 shows no block size: its first 32 bytes are unreadable, or its
 * magic or block size is implausible in both byte orders. No field is read. */
#define BREVIK_HEADER_NO_FILE_HEADER 3
/* The file ends before the end of block 1. No field is read. */
#define BREVIK_HEADER_TOO_SHORT 4
/* The file cannot be opened or examined: nOsError holds the errno. */
#define BREVIK_HEADER_OPEN_FAILED 5
/* Neither a regular file nor a block device: nFileType holds its S_IFMT
 * bits; nothing was read. */
#define BREVIK_HEADER_NOT_A_FILE 6
/* A read failed for another reason than the medium, or memory for the two
 * blocks ran out (ENOMEM): nOsError holds the errno. */
#define BREVIK_HEADER_READ_FAILED 7
/* A null path or record, a record whose cbSize does not hold cbSize itself,
 * or spans given as a null pointer with a nonzero count. */
#define BREVIK_HEADER_BAD_ARGUMENT 8
/* Block 1's type byte could not be read, so nothing shows that it is a
 * datafile header block: no field is read. */
#define BREVIK_HEADER_UNREADABLE 9

/* The fields of BrevikDatafileHeader, as bits of nReadFields (the field's
 * bytes were read and its value is in the record; else the field is
 * unknown and its member is 0) and of nImplausibleFields (read, but a value
 * no datafile header holds; the reason is given with each field). */
#define BREVIK_HEADER_FIELD_BLOCK_ADDRESS (1u << 0)
#define BREVIK_HEADER_FIELD_COMPATIBILITY (1u << 1)
#define BREVIK_HEADER_FIELD_DBID (1u << 2)
#define BREVIK_HEADER_FIELD_DATABASE_NAME (1u << 3)
#define BREVIK_HEADER_FIELD_CONTROL_SEQUENCE (1u << 4)
#define BREVIK_HEADER_FIELD_FILE_SIZE (1u << 5)
#define BREVIK_HEADER_FIELD_BLOCK_SIZE (1u << 6)
#define BREVIK_HEADER_FIELD_FILE_NUMBER (1u << 7)
#define BREVIK_HEADER_FIELD_FILE_TYPE (1u << 8)
#define BREVIK_HEADER_FIELD_CREATION_SCN (1u << 9)
#define BREVIK_HEADER_FIELD_CREATION_TIME (1u << 10)
#define BREVIK_HEADER_FIELD_RESETLOGS_TIME (1u << 11)
#define BREVIK_HEADER_FIELD_RESETLOGS_SCN (1u << 12)
#define BREVIK_HEADER_FIELD_STATUS (1u << 13)
#define BREVIK_HEADER_FIELD_CHECKPOINT_COUNT (1u << 14)
#define BREVIK_HEADER_FIELD_TABLESPACE_NUMBER (1u << 15)
#define BREVIK_HEADER_FIELD_TABLESPACE_NAME (1u << 16)
#define BREVIK_HEADER_FIELD_RELATIVE_FILE (1u << 17)
#define BREVIK_HEADER_FIELD_CHECKPOINT_SCN (1u << 18)
#define BREVIK_HEADER_FIELD_CHECKPOINT_TIME (1u << 19)
#define BREVIK_HEADER_FIELD_LOG_SEQUENCE (1u << 20)

/* BrevikDatafileHeader.nStatus bits. */
/* The file was open (fuzzy) when its header was last written: it needs
 * media recovery from nCheckpointScn on. */
#define BREVIK_HEADER_STATUS_FUZZY 0x0004u
/* The file belongs to the SYSTEM tablespace. */
#define BREVIK_HEADER_STATUS_SYSTEM 0x2000u

/* BrevikDatafileHeader.nRelativeFile of a bigfile tablespace's file. */
#define BREVIK_HEADER_BIGFILE_RELATIVE_FILE 1024u

/* What BrevikReadDatafileHeader found. The caller owns it and sets cbSize;
 * the call fills the rest (a record of an older, shorter layout as far as
 * it goes). Offsets are from the first byte of block 1; numbers are read in
 * the byte order of block 0's magic. An SCN is wrap << 32 | base (8 bytes
 * in the block: a 4-byte base, a 2-byte wrap, 2 bytes that are not part of
 * it). A time is an Oracle time: see BrevikOracleTime. A field that is not
 * in nReadFields is unknown, whatever its member holds (0). */
typedef struct BrevikDatafileHeader {
    uint32_t cbSize;               /* in: sizeof(BrevikDatafileHeader); lets the record grow */
    int32_t nOsError;              /* errno of BREVIK_HEADER_OPEN_FAILED and _READ_FAILED, else 0 */
    uint32_t nFileType;            /* S_IFMT bits of the file, once it was opened */
    uint32_t nByteOrder;           /* BREVIK_LITTLE_ENDIAN or _BIG_ENDIAN; valid with a block 0 */
    uint64_t nFileLength;          /* bytes in the file (a block device's size) */
    uint32_t nFileHeaderBlockSize; /* block 0's block size (offset 20); 0 without a block 0 */
    uint32_t nFileHeaderBlockCount; /* block 0's count of blocks after it (offset 24) */
    uint32_t nReadFields;           /* BREVIK_HEADER_FIELD_ bits of the fields read */
    uint32_t nImplausibleFields;    /* BREVIK_HEADER_FIELD_ bits of read fields no header holds */
    /* 4: the cache header's block address: (file number << 22) | 1, or 1
     * in a bigfile tablespace. Implausible unless its low 22 bits are 1, or
     * when it is not 1 and the relative file number says bigfile. */
    uint32_t nBlockAddress;
    /* 24: the compatibility version: the major version in the top byte,
     * then two 4-bit digits and two 8-bit ones (0x0B200400: 11.2.0.4.0,
     * written 11.2.0.4). Implausible with a major version under 7. */
    uint32_t nCompatibility;
    uint32_t nDbid; /* 28: the database's id. Implausible when 0. */
    /* 40: the control file sequence at the header's last write. */
    uint32_t nControlSequence;
    /* 44: blocks in the file, block 0 not counted: the file is (nFileSize +
     * 1) * nBlockSize bytes. Implausible when it differs from block 0's
     * count or from the file's length. */
    uint32_t nFileSize;
    /* 48: the block size. Implausible unless a power of two from 2,048 to
     * 32,768 equal to block 0's. */
    uint32_t nBlockSize;
    uint32_t nFileNumber;      /* 52: absolute file number. Implausible when 0. */
    uint32_t nFileKind;        /* 54: file type; 3 is a datafile. Implausible otherwise. */
    uint32_t nStatus;          /* 138: BREVIK_HEADER_STATUS_ bits, and any others as found */
    uint64_t nCreationScn;     /* 100. Implausible above the checkpoint SCN. */
    uint64_t nResetlogsScn;    /* 116. Implausible above the checkpoint SCN. */
    uint64_t nCheckpointScn;   /* 484: recovery of a fuzzy file starts here. */
    uint32_t nCreationTime;    /* 108. Implausible when 0 or no calendar date. */
    uint32_t nResetlogsTime;   /* 112: the RESETLOGS_ID. Implausible when 0 or no calendar date. */
    uint32_t nCheckpointTime;  /* 492. Implausible when 0, no calendar date, or before creation. */
    uint32_t nCheckpointCount; /* 140: header writes by checkpoints */
    /* 500: the log sequence of the checkpoint: recovery needs the archived
     * logs from this sequence on. */
    uint32_t nCheckpointLogSequence;
    uint32_t nTablespaceNumber; /* 332: the tablespace's number (TS#) */
    /* 368: relative file number; BREVIK_HEADER_BIGFILE_RELATIVE_FILE in a
     * bigfile tablespace. Implausible when 0 or above 1,024. */
    uint32_t nRelativeFile;
    /* 336: bytes of the tablespace name, 1 to 30 (of aTablespaceName). */
    uint32_t nTablespaceNameLength;
    /* 32: the database name as stored, NUL-padded, no terminator. Implausible
     * when empty or not printable ASCII up to its first NUL, or when a byte
     * other than NUL follows that NUL. */
    uint8_t aDatabaseName[8];
    /* 338: the tablespace name as stored, nTablespaceNameLength bytes of it
     * meant, no terminator. Implausible when the length is 0 or over 30, or
     * the bytes are not printable ASCII. */
    uint8_t aTablespaceName[30];
    uint8_t aReserved[2]; /* 0 */
} BrevikDatafileHeader;

/* Decodes the datafile header block of the datafile at `pszPath` (a
 * NUL-terminated path, bytes as the file system takes them). Only a regular
 * file or a block device is read, so the call never blocks on a FIFO or a
 * terminal, and only its first two blocks: block 0's first 2,048 bytes for
 * the byte order and the block size, then block 1. A read that fails with
 * EIO is retried sector by sector; the sectors that still fail count as
 * unreadable, as do the caller's `nSpans` spans at `pSpans` (null with 0 for
 * none; the call copies them). It never writes to the file, keeps no state,
 * starts no threads and takes no locks: any thread may call it.
 *
 * Returns a BREVIK_HEADER_ code and fills `pHeader`; fields are read only
 * with BREVIK_HEADER_READ and _PARTLY_UNREADABLE. */
int BrevikReadDatafileHeader(const char* pszPath, const BrevikSpan* pSpans, size_t nSpans,
                             BrevikDatafileHeader* pHeader);

/* A calendar date and time of day, as BrevikOracleTime gives it. */
typedef struct BrevikCalendarTime {
    uint32_t nYear;   /* from 1988 */
    uint32_t nMonth;  /* 1 to 12 */
    uint32_t nDay;    /* 1 to 31 */
    uint32_t nHour;   /* 0 to 23 */
    uint32_t nMinute; /* 0 to 59 */
    uint32_t nSecond; /* 0 to 59 */
} BrevikCalendarTime;

/* Turns an Oracle time (seconds from 1988-01-01 00:00:00 counting every
 * month as 31 days: ((((((Y - 1988) * 12 + M - 1) * 31 + D - 1) * 24 + h) *
 * 60 + m) * 60 + s) into `pTime` (the caller's, may not be null). Returns 1
 * when the date exists in the calendar, 0 for a day past the end of its
 * month (such as 31 April; `pTime` is filled all the same). Pure: any thread. */
int BrevikOracleTime(uint32_t nTime, BrevikCalendarTime* pTime);

#ifdef __cplusplus
}
#endif

#endif /* BREVIK_VERIFY_H */
