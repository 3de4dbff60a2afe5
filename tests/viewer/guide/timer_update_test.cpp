/*
 * Drives AddTimer against an in-memory receiver and checks how each outcome is reported and what
 * becomes of the receiver's timer file. The fake hands out the file as a complete HTTP reply,
 * takes the changed file through PutFile and counts uploads and reloads. A test arranges the
 * fake's replies, calls AddTimer with a working folder, then compares the message number, the
 * flags, the file and the counters. No working copy may remain in the folder afterwards. The reply
 * parsers ReplyStatus and CompleteBodyOf are also tested directly with literal replies.
 */
#include "viewer/guide/timer_update.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace satlyx::viewer {
namespace {

namespace fs = std::filesystem;

// The length is taken from the string itself, so a body with a zero byte inside is still announced
// and sent whole.
std::string Ok(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The receiver as the timer update sees it: its timer file, and the answers it gives.
class FakeReceiver final : public TimerListReceiver {
   public:
    std::string file;
    // Setting this leaves file untouched, so a test can still compare the stored file after a bad
    // download.
    std::optional<std::string> downloadReply;  // overrides the 200 reply of the file
    bool answerDownload = true;
    // An empty optional stands for a request that got no answer, which AddTimer reports
    // differently from a refusal: 809 against 808 for the upload.
    std::optional<std::string> putReply = "HTTP/1.1 200 OK\r\n\r\nok\n";
    std::optional<std::string> reloadReply = "HTTP/1.1 200 OK\r\n\r\nTimer list reloaded";
    int puts = 0;
    int reloads = 0;

    std::optional<std::string> GetFile(std::string_view path) override
    {
        EXPECT_EQ(path, "/config/mirado/timer.epl");
        if (!answerDownload) return std::nullopt;
        return downloadReply ? *downloadReply : Ok(file);
    }
    std::optional<std::string> PutFile(std::string_view path, std::string_view body) override
    {
        EXPECT_EQ(path, "/config/mirado/timer.epl");
        ++puts;
        // Like a real receiver, the fake stores the body only when it answers with a 2xx status. A
        // 204 replaces the file; a 500 or a missing answer leaves the old one.
        if (putReply && putReply->rfind("HTTP/1.1 2", 0) == 0) file = std::string(body);
        return putReply;
    }
    std::optional<std::string> ReloadTimerList() override
    {
        ++reloads;
        return reloadReply;
    }
};

// This entry runs from 72000 to 75600 (72000 + 3600). The overlap cases are built around that end.
const std::string kExisting =
    "#SERVICE: 1:0:1:2f:441:1:c00000:0:0:0:\n#DESCRIPTION: /Der Fluss der Zeit\n"
    "#EVENT_ID 6699\n#TYPE 44\n#TIME_BEGIN 72000\n#DURATION 3600\n";

// The default begins at 75600, exactly where the existing entry ends, so touching timers must
// count as free. A begin of 75540 reaches 60 seconds into the old entry and gives 805.
NewTimer Timer(int64_t begin = 75600, int64_t duration = 3600)
{
    return {"1:0:1:30:441:1:c00000:0:0:0:", "Unser Dorf", "1a2c", 44, begin, duration};
}

class TimerUpdate : public ::testing::Test {
   protected:
    void SetUp() override
    {
        // Process ID and test name together give each test its own folder, even when several test
        // processes run at once.
        folder_ = fs::temp_directory_path() / ("vistrel-timer-" + std::to_string(::getpid()) +
                                               "-" + ::testing::UnitTest::GetInstance()
                                                         ->current_test_info()
                                                         ->name());
        fs::create_directories(folder_);
        receiver_.file = kExisting;
    }
    void TearDown() override { fs::remove_all(folder_); }
    bool LocalCopyLeft() const { return fs::exists(folder_ / "timer.epl"); }
    void PutStaleCopy(const std::string& text) const
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before AddTimer runs.
        std::ofstream(folder_ / "timer.epl", std::ios::binary) << text;
    }

    fs::path folder_;
    FakeReceiver receiver_;
};

TEST_F(TimerUpdate, AddedEntryIsTheOldFilePlusSixLines)
{
    auto result = AddTimer(receiver_, folder_, Timer());
    EXPECT_EQ(result.message, 807);
    EXPECT_FALSE(result.keepEditorOpen);
    EXPECT_EQ(receiver_.file, kExisting + *FormatTimerEntry(Timer()));
    EXPECT_EQ(receiver_.puts, 1);
    EXPECT_EQ(receiver_.reloads, 1);
    EXPECT_FALSE(LocalCopyLeft());
    // The same timer again overlaps itself.
    result = AddTimer(receiver_, folder_, Timer());
    // The second attempt is stopped by the overlap check before anything is sent, which is why the
    // upload count below stays at one.
    EXPECT_EQ(result.message, 805);
    EXPECT_TRUE(result.keepEditorOpen);
    EXPECT_EQ(receiver_.puts, 1);
}

TEST_F(TimerUpdate, OutcomesNeverDamageTheReceiversFile)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; they change only
        // the receiver passed to them.
        void (*arrange)(FakeReceiver&);
        NewTimer timer;
        int message;
        bool uploaded;
        bool staleCopy = false;
    } cases[] = {
        {"end before begin", [](FakeReceiver&) {}, Timer(75600, -60), 803, false},
        {"zero duration", [](FakeReceiver&) {}, Timer(75600, 0), 804, false},
        {"overlap one minute in", [](FakeReceiver&) {}, Timer(75540), 805, false},
        {"download failure", [](FakeReceiver& r) { r.answerDownload = false; }, Timer(), 806,
         false},
        {"download failure with a stale copy", [](FakeReceiver& r) { r.answerDownload = false; },
         Timer(), 806, false, true},
        {"401 page",
         [](FakeReceiver& r) {
             // This page has a proper header end and no length to contradict, so the status alone
             // must keep it from being taken for the timer file.
             r.downloadReply =
                 "HTTP/1.1 401 Unauthorized\r\n\r\n<html><body>401 Unauthorized</body></html>\n";
         },
         Timer(), 806, false},
        {"404 page", [](FakeReceiver& r) { r.downloadReply = "HTTP/1.1 404 Not Found\r\n\r\nno"; },
         Timer(), 806, false},
        {"reply cut short",
         [](FakeReceiver& r) {
             // The header promises 500 bytes and 13 follow. Uploading such a fragment plus the new
             // entry would wipe the rest of the receiver's list.
             r.downloadReply = "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n#SERVICE: 1:0";
         },
         Timer(), 806, false},
        {"no header end", [](FakeReceiver& r) { r.downloadReply = "HTTP/1.1 200 OK\r\n"; },
         Timer(), 806, false},
        {"not HTTP", [](FakeReceiver& r) { r.downloadReply = "#TIME_BEGIN 1\r\n\r\n"; }, Timer(),
         806, false},
        {"oversize", [](FakeReceiver& r) { r.file = kExisting + std::string(10'100, '#'); },
         Timer(), 808, false},
        {"zero byte in the file", [](FakeReceiver& r) { r.file = kExisting + '\0' + "x\n"; },
         Timer(), 808, false},
        {"refused PUT", [](FakeReceiver& r) { r.putReply = "HTTP/1.1 500 Error\r\n\r\n"; },
         Timer(), 808, true},
        {"PUT without answer", [](FakeReceiver& r) { r.putReply.reset(); }, Timer(), 809, true},
        {"PUT answered 204", [](FakeReceiver& r) { r.putReply = "HTTP/1.1 204 No Content\r\n\r\n"; },
         Timer(), 807, true},
        {"chunked download",
         [](FakeReceiver& r) {
             // The chunk is framed correctly, 0x1f being the 31 characters of its text, yet the
             // reply is refused because chunked bodies are not decoded.
             r.downloadReply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                               "1f\r\n#SERVICE: 1:0:1:2f:441:1:c00000\r\n0\r\n\r\n";
         },
         Timer(), 806, false},
        {"refused reload", [](FakeReceiver& r) { r.reloadReply = "HTTP/1.1 404 Not Found\r\n\r\n"; },
         Timer(), 808, true},
        {"reload without answer", [](FakeReceiver& r) { r.reloadReply.reset(); }, Timer(), 808,
         true},
        {"placeholder service",
         [](FakeReceiver&) {},
         NewTimer{"?:?:?:?:?:?:?:?:?:?:", "x", "1a2c", 44, 75600, 60}, 808, false},
    };
    for (const auto& c : cases) {
        // A new receiver for each case starts the counters at zero. The folder is shared, so a
        // copy left by one case would also disturb the next.
        FakeReceiver receiver;
        receiver.file = kExisting;
        c.arrange(receiver);
        // Taken after arrange, because the oversize and zero byte cases change the file itself.
        const std::string before = receiver.file;
        // The stale copy holds a timer from 1 to 2, which would not overlap the new one. Were it
        // used in place of the failed download, the case would end in an upload instead of 806.
        if (c.staleCopy) PutStaleCopy("#TIME_BEGIN 1\n#DURATION 1\n");
        auto result = AddTimer(receiver, folder_, c.timer);
        EXPECT_EQ(result.message, c.message) << c.what;
        EXPECT_EQ(result.uploaded, c.uploaded) << c.what;
        EXPECT_EQ(receiver.puts, c.uploaded ? 1 : 0) << c.what;
        EXPECT_EQ(result.keepEditorOpen, c.message >= 803 && c.message <= 806) << c.what;
        // The comparison is left out only where the fake accepted the upload: after success and
        // after the two failed reloads. There the file has rightly changed although the message
        // may be 808.
        if (c.message < 807 || !c.uploaded || !receiver.putReply ||
            receiver.putReply->rfind("HTTP/1.1 2", 0) != 0) {
            EXPECT_EQ(receiver.file, before) << c.what;
        }
        EXPECT_FALSE(LocalCopyLeft()) << c.what;
    }
}

TEST_F(TimerUpdate, LineEndsOfTheDownloadedFile)
{
    struct Case {
        const char* what;
        std::string file;
        // A missing final line break is completed with CR LF even when the file's other lines end
        // in LF; otherwise the first new line would run into the last old one.
        std::string expectedStart;
    } cases[] = {
        {"empty file", "", ""},
        {"no final line break", "#NAME timers\n#TIME_BEGIN 1", "#NAME timers\n#TIME_BEGIN 1\r\n"},
        {"CR LF kept", "#NAME timers\r\n", "#NAME timers\r\n"},
    };
    for (const auto& c : cases) {
        FakeReceiver receiver;
        receiver.file = c.file;
        EXPECT_EQ(AddTimer(receiver, folder_, Timer()).message, 807) << c.what;
        EXPECT_EQ(receiver.file, c.expectedStart + *FormatTimerEntry(Timer())) << c.what;
    }
}

TEST_F(TimerUpdate, CrInTheTitleAddsNoLine)
{
    NewTimer timer = Timer();
    // Passed through unchanged, the CR and LF would turn the title into lines describing a timer
    // from 0 to 99999999.
    timer.title = "Teil 1\r#TIME_BEGIN 0\n#DURATION 99999999";
    EXPECT_EQ(AddTimer(receiver_, folder_, timer).message, 807);
    std::string added = receiver_.file.substr(kExisting.size());
    // Six of each means that every line of the entry ends in CR LF and that the title's own CR and
    // LF are gone.
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 6);
    EXPECT_EQ(std::count(added.begin(), added.end(), '\r'), 6);
    // The text of the title does not count as an entry of its own.
    NewTimer later = Timer(90000, 600);
    // The range 90000 to 90600 lies inside the one spelled out in the title, so reading that text
    // as an entry would give 805 here.
    EXPECT_EQ(AddTimer(receiver_, folder_, later).message, 807);
}

TEST(ReplyStatus, StatusLines)
{
    struct Case {
        // The status must be exactly three digits after an HTTP/1.x version: "2000" is not read as
        // 200, while a missing reason phrase does no harm.
        const char* reply;
        std::optional<int> status;
    } cases[] = {{"HTTP/1.1 200 OK\r\n", 200}, {"HTTP/1.0 401 Unauthorized", 401},
                 {"HTTP/1.1 204\r\n", 204},    {"HTTP/1.1 2000 x", std::nullopt},
                 {"HTTP/2 200 OK", std::nullopt}, {"", std::nullopt},
                 {"ok", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ReplyStatus(c.reply), c.status) << c.reply;
    // Without a length header everything after the blank line counts as the body. With one, the
    // announced length must match: 4 announced and 3 present gives no body at all.
    EXPECT_EQ(CompleteBodyOf("HTTP/1.1 200 OK\r\n\r\nabc"), "abc");
    EXPECT_EQ(CompleteBodyOf("HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\nabc"), "abc");
    EXPECT_EQ(CompleteBodyOf("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabc"), std::nullopt);
    EXPECT_EQ(CompleteBodyOf("HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\nabc"), std::nullopt);
    // Only an identity body is the file itself.
    EXPECT_EQ(CompleteBodyOf("HTTP/1.1 200 OK\r\ntransfer-encoding:  Chunked \r\n\r\n3\r\nabc\r\n0\r\n\r\n"),
              std::nullopt);
    EXPECT_EQ(CompleteBodyOf("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\nabc"),
              std::nullopt);
    EXPECT_EQ(CompleteBodyOf("HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\nabc"), "abc");
}

// The editor hides once every check has passed and before anything is sent; never for the
// outcomes that keep it open.
TEST_F(TimerUpdate, EditorHidesBeforeTheUploadOnly)
{
    int hidden = 0;
    // Minus one means that the callback has not run, which keeps that apart from zero uploads at
    // the time it ran.
    int putsWhenHidden = -1;
    auto hide = [&] {
        ++hidden;
        putsWhenHidden = receiver_.puts;
    };
    EXPECT_EQ(AddTimer(receiver_, folder_, Timer(75600, 0), hide).message, 804);
    EXPECT_EQ(AddTimer(receiver_, folder_, Timer(75540), hide).message, 805);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(AddTimer(receiver_, folder_, Timer(), hide).message, 807);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(putsWhenHidden, 0);
}

}  // namespace
}  // namespace satlyx::viewer
