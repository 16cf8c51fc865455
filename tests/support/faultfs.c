/*
 * faultfs - a read-only FUSE file system that serves one file and fails chosen reads.
 *
 * The file system's root holds a single regular file, NAME, whose size and bytes are those of
 * the backing file. A read whose byte range overlaps a bad range is answered with EIO, the way a
 * disk answers for a damaged sector; with --fail-from every read that reaches OFFSET or beyond
 * fails too, reads past the end of the file included, like a device that went away.
 *
 * Real drives fail less neatly, and three options imitate them:
 * - --weak START-END:N makes a weak area: reads overlapping it fail until N of them have failed,
 *   after which it reads normally (unless a bad range covers it too). Each failed read counts
 *   once for every weak area it overlaps, whatever made it fail.
 * - --die-after K kills the drive once K reads have failed, whatever made them fail: every read
 *   after that fails, reads of good areas included.
 * - --fail-delay-us N answers each failing read N microseconds later still, like a drive that
 *   retries a bad sector internally before giving up.
 *
 * Every file is opened with direct I/O, so each read(2) of a client reaches this process as one
 * request of the size asked for: no page cache, no readahead, no merging or splitting below the
 * kernel's maximum request size.
 *
 * With --log FILE each read request is appended to FILE as a line "OFFSET SIZE ok" or
 * "OFFSET SIZE EIO" as it arrives, the last field saying whether faultfs made it fail; the lines
 * are in the order in which the failures were counted. With --delay-us N each read request is
 * answered N microseconds late, like a slow disk.
 *
 * FUSE may call fs_read from several threads at once (unless -s); the counters and the log are
 * guarded by one lock, so each read sees the drive's state as every earlier one left it.
 */
#define FUSE_USE_VERSION 31
#define _POSIX_C_SOURCE 200809L

#include <fuse.h>

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* A half-open span of file offsets [start, end). */
struct byte_range {
    uint64_t start;
    uint64_t end;
};

/* A weak area and how many more reads overlapping it fail. */
struct weak_area {
    struct byte_range range;
    uint64_t failures_left;
};

struct faultfs {
    int backing_fd;
    char* file_path; /* "/" followed by the served name */
    struct byte_range* bad;
    size_t bad_count;
    struct weak_area* weak;
    size_t weak_count;
    int has_fail_from;
    uint64_t fail_from;
    int has_die_after;
    uint64_t die_after;
    int log_fd; /* -1 when reads are not logged */
    uint64_t delay_us;
    uint64_t fail_delay_us;
    /* Guards failed_reads, every weak area's failures_left and the log's line order. */
    pthread_mutex_t lock;
    uint64_t failed_reads; /* reads answered with EIO so far; saturates */
};

static struct faultfs fs = {.backing_fd = -1, .log_fd = -1, .lock = PTHREAD_MUTEX_INITIALIZER};

struct options {
    char* backing;
    char* name;
    char* bad;
    char* fail_from;
    char* log;
    char* delay_us;
    char* fail_delay_us;
    char* weak;
    char* die_after;
    int help;
};

#define OPTION(t, field)                                                                           \
    { t, offsetof(struct options, field), 1 }

static const struct fuse_opt option_spec[] = {
    OPTION("--backing %s", backing),
    OPTION("--name %s", name),
    OPTION("--bad %s", bad),
    OPTION("--fail-from %s", fail_from),
    OPTION("--log %s", log),
    OPTION("--delay-us %s", delay_us),
    OPTION("--fail-delay-us %s", fail_delay_us),
    OPTION("--weak %s", weak),
    OPTION("--die-after %s", die_after),
    OPTION("--help", help),
    OPTION("-h", help),
    FUSE_OPT_END,
};

static void usage(const char* program) {
    fprintf(stderr,
            "usage: %s --backing FILE --name NAME [--bad START-END[,START-END...]]\n"
            "          [--weak START-END:N[,START-END:N...]] [--fail-from OFFSET]\n"
            "          [--die-after K] [--log FILE] [--delay-us N] [--fail-delay-us N]\n"
            "          MOUNTPOINT [FUSE options]\n"
            "\n"
            "Serves FILE as MOUNTPOINT/NAME, read-only. A read that overlaps a bad range\n"
            "START-END (bytes START to END-1) fails with EIO; with --fail-from every read\n"
            "that reaches OFFSET or beyond fails, also past the end of the file. A read\n"
            "that overlaps a weak area START-END:N fails until N reads overlapping that\n"
            "area have failed, then the area reads normally unless it is also bad. After\n"
            "--die-after K failed reads every read fails. --log appends a line\n"
            "\"OFFSET SIZE ok\" or \"OFFSET SIZE EIO\" to FILE for each read. --delay-us\n"
            "answers each read N microseconds late; --fail-delay-us answers each failing\n"
            "read N microseconds later still.\n"
            "Numbers are decimal.\n"
            "Typical FUSE options: -f -s -o auto_unmount\n",
            program);
}

/* Parses a decimal unsigned 64-bit number that fills [text, end) exactly. */
static int parse_u64(const char* text, const char* end, uint64_t* value) {
    if (text == end || *text < '0' || *text > '9')
        return -1;
    uint64_t result = 0;
    for (const char* p = text; p != end; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        const uint64_t digit = (uint64_t)(*p - '0');
        if (result > (UINT64_MAX - digit) / 10)
            return -1;
        result = result * 10 + digit;
    }
    *value = result;
    return 0;
}

/* Parses "START-END", with START below END, that fills [text, end) exactly. */
static int parse_range(const char* text, const char* end, struct byte_range* range) {
    const char* dash = memchr(text, '-', (size_t)(end - text));
    if (dash == NULL || parse_u64(text, dash, &range->start) != 0 ||
        parse_u64(dash + 1, end, &range->end) != 0 || range->start >= range->end)
        return -1;
    return 0;
}

static size_t count_items(const char* text) {
    size_t count = 1;
    for (const char* p = text; *p; ++p)
        count += *p == ',';
    return count;
}

/* Parses "START-END[,START-END...]" into fs.bad. */
static int parse_bad_ranges(const char* text) {
    const size_t count = count_items(text);
    fs.bad = calloc(count, sizeof *fs.bad);
    if (fs.bad == NULL) {
        perror("faultfs: calloc");
        return -1;
    }
    const char* item = text;
    for (size_t i = 0; i < count; ++i) {
        const char* item_end = strchr(item, ',');
        if (item_end == NULL)
            item_end = item + strlen(item);
        if (parse_range(item, item_end, &fs.bad[i]) != 0) {
            fprintf(stderr, "faultfs: bad range '%.*s' is not START-END with START < END\n",
                    (int)(item_end - item), item);
            return -1;
        }
        item = item_end + 1;
    }
    fs.bad_count = count;
    return 0;
}

/* Parses "START-END:N[,START-END:N...]" into fs.weak. */
static int parse_weak_areas(const char* text) {
    const size_t count = count_items(text);
    fs.weak = calloc(count, sizeof *fs.weak);
    if (fs.weak == NULL) {
        perror("faultfs: calloc");
        return -1;
    }
    const char* item = text;
    for (size_t i = 0; i < count; ++i) {
        const char* item_end = strchr(item, ',');
        if (item_end == NULL)
            item_end = item + strlen(item);
        const char* colon = memchr(item, ':', (size_t)(item_end - item));
        struct weak_area* area = &fs.weak[i];
        if (colon == NULL || parse_range(item, colon, &area->range) != 0 ||
            parse_u64(colon + 1, item_end, &area->failures_left) != 0) {
            fprintf(stderr, "faultfs: weak area '%.*s' is not START-END:N with START < END\n",
                    (int)(item_end - item), item);
            return -1;
        }
        item = item_end + 1;
    }
    fs.weak_count = count;
    return 0;
}

static int overlaps(const struct byte_range* range, uint64_t start, uint64_t end) {
    return start < range->end && range->start < end;
}

/* Whether the read of SIZE bytes at OFFSET fails; a failure is counted for the drive and for
 * every weak area the read overlaps. Called with fs.lock held. */
static int read_fails(off_t offset, size_t size) {
    const uint64_t start = (uint64_t)offset;
    const uint64_t end = start + size;
    int fails = fs.has_die_after && fs.failed_reads >= fs.die_after;
    if (fs.has_fail_from && end > fs.fail_from)
        fails = 1;
    for (size_t i = 0; i < fs.bad_count && !fails; ++i)
        fails = overlaps(&fs.bad[i], start, end);
    for (size_t i = 0; i < fs.weak_count && !fails; ++i)
        fails = fs.weak[i].failures_left != 0 && overlaps(&fs.weak[i].range, start, end);
    if (!fails)
        return 0;
    for (size_t i = 0; i < fs.weak_count; ++i) {
        if (fs.weak[i].failures_left != 0 && overlaps(&fs.weak[i].range, start, end))
            --fs.weak[i].failures_left;
    }
    if (fs.failed_reads != UINT64_MAX)
        ++fs.failed_reads;
    return 1;
}

static int log_read(off_t offset, size_t size, int failed) {
    char line[64];
    const int length = snprintf(line, sizeof line, "%" PRIu64 " %zu %s\n", (uint64_t)offset, size,
                                failed ? "EIO" : "ok");
    if (length < 0 || (size_t)length >= sizeof line)
        return -1;
    const ssize_t written = write(fs.log_fd, line, (size_t)length);
    if (written != length) {
        perror("faultfs: writing the read log");
        return -1;
    }
    return 0;
}

/* Sleeps for MICROSECONDS, resuming after signals; 0 or -errno. */
static int sleep_us(uint64_t microseconds) {
    struct timespec delay = {(time_t)(microseconds / 1000000),
                             (long)(microseconds % 1000000) * 1000};
    while (nanosleep(&delay, &delay) != 0) {
        if (errno != EINTR)
            return -errno;
    }
    return 0;
}

static int fs_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    memset(st, 0, sizeof *st);
    st->st_uid = getuid();
    st->st_gid = getgid();
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0555;
        st->st_nlink = 2;
        return 0;
    }
    if (strcmp(path, fs.file_path) != 0)
        return -ENOENT;
    struct stat backing;
    if (fstat(fs.backing_fd, &backing) != 0)
        return -errno;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = backing.st_size;
    st->st_blocks = backing.st_blocks;
    st->st_atim = backing.st_atim;
    st->st_mtim = backing.st_mtim;
    st->st_ctim = backing.st_ctim;
    return 0;
}

static int fs_readdir(const char* path, void* buf, fuse_fill_dir_t filler, off_t offset,
                      struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
    (void)offset;
    (void)fi;
    (void)flags;
    if (strcmp(path, "/") != 0)
        return -ENOTDIR;
    if (filler(buf, ".", NULL, 0, 0) != 0 || filler(buf, "..", NULL, 0, 0) != 0 ||
        filler(buf, fs.file_path + 1, NULL, 0, 0) != 0)
        return -ENOMEM;
    return 0;
}

static int fs_open(const char* path, struct fuse_file_info* fi) {
    if (strcmp(path, fs.file_path) != 0)
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC) != 0)
        return -EROFS;
    fi->direct_io = 1;
    return 0;
}

static int fs_read(const char* path, char* buf, size_t size, off_t offset,
                   struct fuse_file_info* fi) {
    (void)path;
    (void)fi;
    int status = pthread_mutex_lock(&fs.lock);
    if (status != 0)
        return -status;
    const int fails = read_fails(offset, size);
    const int logged = fs.log_fd < 0 || log_read(offset, size, fails) == 0;
    status = pthread_mutex_unlock(&fs.lock);
    if (status != 0)
        return -status;
    if (!logged)
        return -EIO;
    if (fs.delay_us != 0 && (status = sleep_us(fs.delay_us)) != 0)
        return status;
    if (fails) {
        if (fs.fail_delay_us != 0 && (status = sleep_us(fs.fail_delay_us)) != 0)
            return status;
        return -EIO;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fs.backing_fd, buf + done, size - done, offset + (off_t)done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        if (n == 0)
            break;
        done += (size_t)n;
    }
    return (int)done;
}

static const struct fuse_operations operations = {
    .getattr = fs_getattr,
    .open = fs_open,
    .read = fs_read,
    .readdir = fs_readdir,
};

static int configure(const struct options* opts, const char* program) {
    if (opts->backing == NULL || opts->name == NULL) {
        usage(program);
        return -1;
    }
    if (opts->name[0] == '\0' || strchr(opts->name, '/') != NULL || strcmp(opts->name, ".") == 0 ||
        strcmp(opts->name, "..") == 0) {
        fprintf(stderr, "faultfs: --name must be a plain file name\n");
        return -1;
    }
    const size_t name_length = strlen(opts->name);
    fs.file_path = malloc(name_length + 2);
    if (fs.file_path == NULL) {
        perror("faultfs: malloc");
        return -1;
    }
    fs.file_path[0] = '/';
    memcpy(fs.file_path + 1, opts->name, name_length + 1);

    fs.backing_fd = open(opts->backing, O_RDONLY | O_CLOEXEC);
    if (fs.backing_fd < 0) {
        fprintf(stderr, "faultfs: cannot open %s: %s\n", opts->backing, strerror(errno));
        return -1;
    }
    if (opts->bad != NULL && parse_bad_ranges(opts->bad) != 0)
        return -1;
    if (opts->fail_from != NULL) {
        if (parse_u64(opts->fail_from, opts->fail_from + strlen(opts->fail_from), &fs.fail_from) !=
            0) {
            fprintf(stderr, "faultfs: --fail-from needs a byte offset\n");
            return -1;
        }
        fs.has_fail_from = 1;
    }
    if (opts->weak != NULL && parse_weak_areas(opts->weak) != 0)
        return -1;
    if (opts->die_after != NULL) {
        if (parse_u64(opts->die_after, opts->die_after + strlen(opts->die_after), &fs.die_after) !=
            0) {
            fprintf(stderr, "faultfs: --die-after needs a number of failed reads\n");
            return -1;
        }
        fs.has_die_after = 1;
    }
    if (opts->delay_us != NULL &&
        parse_u64(opts->delay_us, opts->delay_us + strlen(opts->delay_us), &fs.delay_us) != 0) {
        fprintf(stderr, "faultfs: --delay-us needs a number of microseconds\n");
        return -1;
    }
    if (opts->fail_delay_us != NULL &&
        parse_u64(opts->fail_delay_us, opts->fail_delay_us + strlen(opts->fail_delay_us),
                  &fs.fail_delay_us) != 0) {
        fprintf(stderr, "faultfs: --fail-delay-us needs a number of microseconds\n");
        return -1;
    }
    if (opts->log != NULL) {
        fs.log_fd = open(opts->log, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (fs.log_fd < 0) {
            fprintf(stderr, "faultfs: cannot create %s: %s\n", opts->log, strerror(errno));
            return -1;
        }
    }
    return 0;
}

static int close_checked(int fd, const char* what) {
    if (fd >= 0 && close(fd) != 0) {
        fprintf(stderr, "faultfs: closing %s: %s\n", what, strerror(errno));
        return -1;
    }
    return 0;
}

int main(int argc, char* argv[]) {
    struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
    struct options opts = {0};
    int status = 1;
    if (fuse_opt_parse(&args, &opts, option_spec, NULL) != 0) {
        usage(argv[0]);
    } else if (opts.help) {
        usage(argv[0]);
        status = 0;
    } else if (configure(&opts, argv[0]) == 0) {
        status = fuse_main(args.argc, args.argv, &operations, NULL);
    }
    if (close_checked(fs.log_fd, "the read log") != 0 ||
        close_checked(fs.backing_fd, "the backing file") != 0)
        status = 1;
    free(fs.file_path);
    free(fs.bad);
    free(fs.weak);
    free(opts.backing);
    free(opts.name);
    free(opts.bad);
    free(opts.fail_from);
    free(opts.log);
    free(opts.delay_us);
    free(opts.fail_delay_us);
    free(opts.weak);
    free(opts.die_after);
    fuse_opt_free_args(&args);
    return status;
}
