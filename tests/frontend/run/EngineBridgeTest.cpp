// The worker thread and the message window: the real engine on real files,
// its messages arriving on the window's thread, in order, one at a time.
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "Brevik.h"
#include "EngineTestUtil.h"
#include "run/Halcyx.h"
#include "run/MainThread.h"
#include "run/MsgWnd.h"

using namespace enginetest;

namespace {

// One engine message as the recording form saw it: the code, the number carried by progress and
// output-size messages, the text carried by every other code, and whether the callback ran on the
// application's main thread.
struct TSeen {
    int32_t code;
    uint64_t number;
    QString text;
    bool onWindowThread;
};

// A form that records every engine message its message window receives.
class TRecordingForm : public TEngineForm {
public:
    // The callback reads AArg by message code: a uint8_t for MSG_PROGRESS, a uint64_t for
    // MSG_OUTPUT_SIZE, and a null-terminated UTF-16 string for every other code. A new numeric
    // message must be added here, or its argument will be read as text.
    TRecordingForm() {
        FMsgWnd = new TMsgWnd([this](int32_t AMessage, const void* AArg) {
            // The thread is compared with qApp->thread() at the moment the callback runs. That is
            // the thread the tests require, whichever thread sent the message.
            TSeen seen{AMessage, 0, {}, QThread::currentThread() == qApp->thread()};
            if (AMessage == MSG_PROGRESS)
                seen.number = *static_cast<const uint8_t*>(AArg);
            else if (AMessage == MSG_OUTPUT_SIZE)
                seen.number = *static_cast<const uint64_t*>(AArg);
            else
                seen.text = QString::fromUtf16(static_cast<const char16_t*>(AArg));
            // The message is stored before OnMessage runs. A hook that spins a nested loop, as the
            // error-box test does, therefore counts later arrivals against a size that already
            // includes this message.
            Seen.push_back(seen);
            if (OnMessage)
                OnMessage(seen);
            return intptr_t{0};
        });
    }
    // The form owns FMsgWnd. Each test declares its worker after the form, so the worker is
    // destroyed first and cannot post to a deleted window.
    ~TRecordingForm() override { delete FMsgWnd; }

    // Only the code appears for text messages; ":number" is added just for progress and
    // output-size messages. For example, "1524:0, 1535, 1568" shows a number on the first entry
    // only. The texts are checked separately, by index into Seen.
    std::string Summary() const {
        std::string out;
        for (const TSeen& s : Seen) {
            out += out.empty() ? "" : ", ";
            out += std::to_string(s.code);
            if (s.code == MSG_PROGRESS || s.code == MSG_OUTPUT_SIZE)
                out += ":" + std::to_string(s.number);
        }
        return out;
    }

    std::vector<TSeen> Seen;
    std::function<void(const TSeen&)> OnMessage;
};

// A 10485760-byte source runs through the real engine. The worker must return 1, send seven
// messages in a fixed order, deliver all of them on the window's thread, and write WithMagic of
// the input.
TEST(EngineBridgeTest, MessagesArriveOnTheWindowThreadInOrder) {
    TempDir dir;
    writeFile(dir / "in.dbf", patternBytes(10485760, 1));
    TRecordingForm form;
    TMainThread worker(&form, QString::fromStdString(dir / "in.dbf"),
                       QString::fromStdString(dir / "out.dbf"));

    EXPECT_EQ(RunWorker(worker), 1);

    // The figures 40 and 80 are 4194304 and 8388608 as shares of 10485760 bytes. The entry after
    // them carries the full input length.
    EXPECT_EQ(form.Summary(), "1524:0, 1535, 1568, 1524:40, 1524:80, 1581:10485760, 1524:100");
    for (const TSeen& s : form.Seen)
        EXPECT_TRUE(s.onWindowThread) << "message " << s.code;
    // The second message carries the source path exactly as given, and the third carries the first
    // log text.
    EXPECT_EQ(form.Seen[1].text, QString::fromStdString(dir / "in.dbf"));
    EXPECT_EQ(form.Seen[2].text, "Analyzing the source file ...");
    EXPECT_EQ(readFile(dir / "out.dbf"), WithMagic(patternBytes(10485760, 1)));
}

// The source does not exist, so the engine reports an error. While OnMessage holds the window's
// thread for about 20 ticks of 5 ms, nothing more may be recorded and the worker must still be
// running. This shows the worker stays blocked in its send until the callback returns.
TEST(EngineBridgeTest, WorkerWaitsWhileTheErrorBoxIsOpen) {
    TempDir dir;
    TRecordingForm form;
    TMainThread worker(&form, QString::fromStdString(dir / "missing.dbf"),
                       QString::fromStdString(dir / "out.dbf"));
    std::size_t seenWhileOpen = 0;
    bool workerRanWhileOpen = false;
    form.OnMessage = [&](const TSeen& s) {
        if (s.code != MSG_SHOW_ERROR)
            return;
        // Stand in for the modal box: a nested loop that keeps the window's
        // thread busy with events for a while.
        QEventLoop box;
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (++ticks == 20)
                box.quit();
        });
        timer.start(5);
        // This size already includes the error message itself, so any growth during the loop comes
        // only from later messages.
        const std::size_t before = form.Seen.size();
        box.exec();
        seenWhileOpen = form.Seen.size() - before;
        // This is read after the loop ends but inside the callback, while the worker is still
        // waiting for this message to return.
        workerRanWhileOpen = worker.isRunning();
    };

    EXPECT_EQ(RunWorker(worker), 0);

    EXPECT_EQ(seenWhileOpen, 0u) << "nothing may arrive while the box is open";
    EXPECT_TRUE(workerRanWhileOpen);
    // A failed open sends an error text and then a second text after the source path, an output
    // size of 0, and a closing 100.
    EXPECT_EQ(form.Summary(), "1524:0, 1535, 1577, 1724, 1581:0, 1524:100");
}

// A percentage after each full chunk, counting the header, and none for the
// end of the copy, whatever the length.
TEST(EngineBridgeTest, ChunkPercentagesAreThoseOfThePass) {
    // Each case gives a source length and the progress figures expected between the analysing
    // message and the output size.
    const struct {
        std::size_t size;
        const char* figures; // between "Analyzing" and the output size
    } cases[] = {
        {0, ""},
        {4194304, ""},
        {32 + 4194304, "1524:100, "},
        {32 + 3 * 4194304, "1524:33, 1524:66, 1524:100, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        TempDir dir;
        writeFile(dir / "in.dbf", patternBytes(c.size, 1));
        TRecordingForm form;
        TMainThread worker(&form, QString::fromStdString(dir / "in.dbf"),
                           QString::fromStdString(dir / "out.dbf"));

        EXPECT_EQ(RunWorker(worker), 1);

        // The output is at least 32 bytes long, so the empty source expects "1581:32".
        const std::size_t written = std::max<std::size_t>(c.size, 32);
        // For 32 + 3 × 4194304 bytes, each of the three 4194304-byte steps adds one figure: 33, 66
        // and 100. A source of exactly 4194304 bytes expects no figure at all.
        EXPECT_EQ(form.Summary(), std::string("1524:0, 1535, 1568, ") + c.figures +
                                      "1581:" + std::to_string(written) + ", 1524:100");
    }
}

// The log gets the error text, the box the advice that follows it.
TEST(EngineBridgeTest, ASourceHeldForWritingLogsTheErrorAndShowsTheAdvice) {
    // WriterHold keeps the source open for writing during the run, so the engine meets a sharing
    // violation instead of a missing file.
    TempDir dir;
    writeFile(dir / "in.dbf", patternBytes(5000, 1));
    const QString source = QString::fromStdString(dir / "in.dbf");
    WriterHold writer(dir / "in.dbf");
    TRecordingForm form;
    TMainThread worker(&form, source, QString::fromStdString(dir / "out.dbf"));

    EXPECT_EQ(RunWorker(worker), 0);

    EXPECT_EQ(form.Summary(), "1524:0, 1535, 1577, 1724, 1581:0, 1524:100");
    // This assertion comes before the indexing below, so a shorter list stops the test instead of
    // reading past the end of Seen.
    ASSERT_EQ(form.Seen.size(), 6u);
    EXPECT_EQ(form.Seen[2].text, "Error 1: Cannot open the file to be repaired. "
                                 "Encountered a sharing violation while accessing " +
                                     source + ".");
    EXPECT_EQ(form.Seen[3].text,
              "Share violation when opening the source file '" + source +
                  "'.\nPlease close any other applications accessing the file and try again.\n"
                  "If this still cannot work, then please make a copy of the source PST file, "
                  "then use Pelmark to repair the copy instead.");
}

// The percentage of the chunk that was written comes before the error of the
// one that was not, as the pass sends them.
TEST(EngineBridgeTest, ADiskThatFillsSendsTheChunkDoneThenTheError) {
    // The test needs root for the mount. The tmpfs holds 6 << 20 = 6291456 bytes: enough for the
    // first 4194304-byte chunk of the 10 MiB source, but not for the second.
    SKIP_IF_MISSING(missingRoot());
    TempDir dir;
    writeFile(dir / "in.dbf", patternBytes(10485760, 1));
    TmpfsMount mount(dir / "small", 6 << 20);
    TRecordingForm form;
    TMainThread worker(&form, QString::fromStdString(dir / "in.dbf"),
                       QString::fromStdString(dir / "small/out.dbf"));

    EXPECT_EQ(RunWorker(worker), 0);

    // The 40 for the chunk that fitted comes before the error. The output size, 4194304, is what
    // actually reached the disk.
    EXPECT_EQ(form.Summary(), "1524:0, 1535, 1568, 1524:40, 1577, 1724, 1581:4194304, 1524:100");
    ASSERT_EQ(form.Seen.size(), 8u);
    const QString error = "Error 2: General error. Disk full while accessing " +
                          QString::fromStdString(dir / "small/out.dbf") + ".";
    // Both texts after the analysing message carry the same disk-full text, naming the target
    // inside the mount.
    EXPECT_EQ(form.Seen[4].text, error);
    EXPECT_EQ(form.Seen[5].text, error);
}

// A zero-interval timer ticks whenever the window thread's loop is free. A nonzero count when the
// output size arrives shows that events were served during a 64 MiB copy, not blocked until its
// end.
TEST(EngineBridgeTest, WindowThreadKeepsServingEventsDuringALongCopy) {
    TempDir dir;
    writeFile(dir / "in.dbf", patternBytes(64 << 20, 1));
    TRecordingForm form;
    int ticks = 0;
    int ticksAtOutputSize = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    form.OnMessage = [&](const TSeen& s) {
        if (s.code == MSG_OUTPUT_SIZE)
            ticksAtOutputSize = ticks;
    };
    TMainThread worker(&form, QString::fromStdString(dir / "in.dbf"),
                       QString::fromStdString(dir / "out.dbf"));

    EXPECT_EQ(RunWorker(worker), 1);
    EXPECT_GT(ticksAtOutputSize, 0) << "the timer fired while the engine was copying";
}

// With no form, the worker still runs the engine to a result of 1 and writes the full output; only
// the messages are dropped.
TEST(EngineBridgeTest, WorkerWithoutAFormDropsItsMessages) {
    TempDir dir;
    writeFile(dir / "in.dbf", patternBytes(5000, 1));
    TMainThread worker(nullptr, QString::fromStdString(dir / "in.dbf"),
                       QString::fromStdString(dir / "out.dbf"));
    EXPECT_EQ(RunWorker(worker), 1);
    EXPECT_EQ(readFile(dir / "out.dbf"), WithMagic(patternBytes(5000, 1)));
}

TEST(EngineBridgeTest, PathsOfUpTo256UnitsReachTheEngineWhole) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.path()) + "/";
    // Each path is the folder, then enough 'p' characters, then ".dbf" (4 units), so the lengths
    // come to exactly 256 and 257 UTF-16 units whatever the temporary folder is.
    const QString path256 = folder + QString(256 - folder.size() - 4, 'p') + ".dbf";
    const QString path257 = folder + QString(257 - folder.size() - 4, 'p') + ".dbf";
    ASSERT_EQ(path256.size(), 256);
    ASSERT_EQ(path257.size(), 257);

    TEnginePath buffer;
    ToEnginePath(path256, buffer);
    EXPECT_EQ(QString::fromUtf16(buffer.Data), path256);
    ToEnginePath(path257, buffer);
    // At 257 units the buffer holds an empty string instead of a truncated path.
    EXPECT_EQ(buffer.Data[0], u'\0');

    writeFile(path256.toStdString(), patternBytes(100, 1));
    writeFile(path257.toStdString(), patternBytes(100, 1));
    struct TCase {
        QString source;
        int32_t result;
        QString sourceSeen;
    };
    // The 257-unit source still reaches the engine, but as an empty path: the second message
    // carries empty text and the result is 0.
    for (const TCase& c : {TCase{path256, 1, path256}, TCase{path257, 0, QString()}}) {
        SCOPED_TRACE(c.source.size());
        TRecordingForm form;
        TMainThread worker(&form, c.source, QString::fromStdString(dir / "out.dbf"));
        EXPECT_EQ(RunWorker(worker), c.result);
        ASSERT_GE(form.Seen.size(), 2u);
        EXPECT_EQ(form.Seen[1].text, c.sourceSeen);
    }
}

// On the thread that owns the window, SendMessage calls the callback directly and returns its
// value: 41 comes back as 42, after exactly one call.
TEST(EngineBridgeTest, SendFromTheWindowThreadCallsDirectly) {
    int calls = 0;
    TMsgWnd wnd([&](int32_t AMessage, const void*) {
        ++calls;
        return intptr_t{AMessage + 1};
    });
    EXPECT_EQ(wnd.SendMessage(41, nullptr), 42);
    EXPECT_EQ(calls, 1);
}

// An application quit leaves every event loop of the window's thread, the
// worker's wait among them; the wait goes on serving the worker's messages
// until the engine call has returned, so neither thread waits for the other.
TEST(EngineBridgeTest, QuitDuringARunStillServesTheWorkerToItsEnd) {
    TempDir dir;
    writeFile(dir / "in.dbf", patternBytes(10485760, 1));
    TRecordingForm form;
    // The quit is requested at the very first progress message, while the worker's run has only
    // just begun.
    form.OnMessage = [](const TSeen& s) {
        if (s.code == MSG_PROGRESS && s.number == 0)
            QCoreApplication::exit(0);
    };
    TMainThread worker(&form, QString::fromStdString(dir / "in.dbf"),
                       QString::fromStdString(dir / "out.dbf"));

    EXPECT_EQ(RunWorker(worker), 1);
    // The worker has ended and the full sequence and output still match the normal run, so the
    // quit did not leave the worker stuck in a send.
    EXPECT_TRUE(worker.isFinished());
    EXPECT_EQ(form.Summary(), "1524:0, 1535, 1568, 1524:40, 1524:80, 1581:10485760, 1524:100");
    EXPECT_EQ(readFile(dir / "out.dbf"), WithMagic(patternBytes(10485760, 1)));

    // The quit is still pending for the thread's loops: let the application
    // loop take and end it, so the next test starts with loops that run.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    // The single shot makes exec take the pending quit and return at once.
    QCoreApplication::exec();
}

} // namespace
