// vistrel.exe driven from outside under Wine: command line, settings key, single instance, the
// wake-up and standby of the receiver, and the startup screen.

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/net/socket.h"
#include "viewer/receiver/request_engine.h"
#include "viewer/settings/settings_schema.h"
#include "viewer/settings/win/dpapi_password_protector_win.h"
#include "viewer_wine_fixture.h"

namespace satlyx::viewer::testing {
namespace {

constexpr DWORD kStartupFailure = static_cast<DWORD>(-1);

const std::wstring kCaption = L" Vistrel";
const std::wstring kUsage =
    L"vistrel.exe [-?] [-a] [-c] [-d] [-t]\n\n"
    L"-?\tunterst\u00fctzte Parameter anzeigen\n"
    L"-a\talternativen Audio-Decoder verwenden\n"
    L"-c\tScreencapture deaktivieren\n"
    L"-d\tEinstellungen aus der Registry l\u00f6schen\n"
    L"-t\tTCP statt UDP-Streaming verwenden";

// The user's videos folder as the shell names it in this prefix.
std::string VideosFolder()
{
    char folder[MAX_PATH] = {};
    ::SHGetFolderPathA(nullptr, CSIDL_MYVIDEO, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

struct RegistryValue {
    DWORD type = 0;
    std::string bytes;
};

std::optional<RegistryValue> ReadValue(std::string_view name)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    RegistryValue value;
    char buffer[4096];
    DWORD size = sizeof buffer;
    std::string valueName(name);
    LONG status = ::RegQueryValueExA(key, valueName.c_str(), nullptr, &value.type,
                                     reinterpret_cast<BYTE*>(buffer), &size);
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::nullopt;
    value.bytes.assign(buffer, size);
    return value;
}

// Waits for a message box, checks its caption and text and presses its OK button.
void ExpectMessageAndConfirm(const ViewerProcess& viewer, const std::wstring& text,
                             bool ownedByProgressDialog)
{
    auto box = WaitForMessageBox(viewer.Id(), kWindowWaitMs);
    ASSERT_TRUE(box.has_value()) << "no message box";
    EXPECT_EQ(box->caption, kCaption);
    EXPECT_EQ(box->text, text);
    EXPECT_TRUE(box->hasOk);
    EXPECT_FALSE(box->hasYesNo);
    if (ownedByProgressDialog) {
        ASSERT_NE(box->owner, nullptr);
        EXPECT_TRUE(IsStartupProgressDialog(box->owner));
    } else {
        EXPECT_EQ(box->owner, nullptr);
    }
    PressButton(box->window, IDOK);
}

class ViewerWineTest : public ViewerWineFixture {};
// A viewer that starts against a receiver and plays: its stream comes over UDP.
class ViewerStartWineTest : public ViewerWineFixture {};

TEST_F(ViewerWineTest, UsageTextIsShownAndNothingElseHappens)
{
    ExistingSettings("127.0.0.1", 80);
    for (const char* arguments : {"-?", "/? -d -a"}) {
        SCOPED_TRACE(arguments);
        ViewerProcess& viewer = LaunchViewer(arguments);
        ASSERT_TRUE(viewer.Started());
        ExpectMessageAndConfirm(viewer, kUsage, false);
        EXPECT_EQ(viewer.WaitForExit(kExitWaitMs), 0u);
    }
    EXPECT_TRUE(SettingsKeyExists());
}

TEST_F(ViewerWineTest, DeletingTheSettingsReportsSuccessThenFailure)
{
    ExistingSettings("127.0.0.1", 80);
    {
        ViewerProcess viewer("-d -a");
        ExpectMessageAndConfirm(viewer, L"Die Einstellungen wurden gel\u00f6scht.", false);
        EXPECT_EQ(viewer.WaitForExit(kExitWaitMs), 0u);
    }
    EXPECT_FALSE(SettingsKeyExists());
    {
        ViewerProcess viewer("/d");
        ExpectMessageAndConfirm(viewer, L"Die Einstellungen konnten nicht gel\u00f6scht werden!",
                                false);
        EXPECT_EQ(viewer.WaitForExit(kExitWaitMs), 0u);
    }
}

TEST_F(ViewerStartWineTest, FirstRunWritesEveryDefaultAndASecondCopyIsRefused)
{
    DeleteSettingsKey();
    ViewerProcess& first = LaunchViewer();
    // The first run shows the settings dialog before the main window.
    ASSERT_TRUE(CancelSettingsDialog(first.Id(), kWindowWaitMs));
    ASSERT_NE(main_ = WaitForMainWindow(first.Id(), kWindowWaitMs), nullptr);

    DpapiPasswordProtector protector;
    for (const SettingField& field : SettingsSchema()) {
        SCOPED_TRACE(std::string(field.name));
        auto value = ReadValue(field.name);
        ASSERT_TRUE(value.has_value());
        if (field.kind == SettingKind::Number) {
            EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD));
            ASSERT_EQ(value->bytes.size(), 4u);
            uint32_t number = 0;
            std::memcpy(&number, value->bytes.data(), 4);
            EXPECT_EQ(number, field.defaultNumber);
        } else if (field.kind == SettingKind::Password) {
            EXPECT_EQ(value->type, static_cast<DWORD>(REG_BINARY));
            EXPECT_EQ(value->bytes.find("quenlaft"), std::string::npos);
            auto plain = protector.Unprotect(
                {reinterpret_cast<const uint8_t*>(value->bytes.data()), value->bytes.size()});
            ASSERT_TRUE(plain.has_value());
            EXPECT_EQ(std::string(plain->begin(), plain->end()), "quenlaft");
        } else {
            EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
            std::string expected(field.defaultText);
            // The recordings' default is the user's videos folder, subfolder "Vistrel".
            if (field.name == "RecordingFolder") expected = VideosFolder() + "\\Vistrel";
            expected.resize(field.size, '\0');
            EXPECT_EQ(value->bytes, expected);
        }
    }

    {
        ViewerProcess second("");
        ExpectMessageAndConfirm(second, L"Das Programm l\u00e4uft bereits auf diesem System!",
                                true);
        EXPECT_EQ(second.WaitForExit(kExitWaitMs), kStartupFailure);
    }

    CloseViewer();
    auto position = ReadValue("WindowPosition");
    ASSERT_TRUE(position.has_value());
    EXPECT_NE(position->bytes, std::string(4, '\xFF'));  // recorded when the viewer closed
}

TEST_F(ViewerStartWineTest, UnreachableReceiverGivesMessage7AndNoStandbyAtExit)
{
    // A port on which nobody listens while the viewer starts.
    net::Socket probe = net::Socket::OpenTcp();
    ASSERT_TRUE(probe.Bind(net::kLoopback, 0));
    uint16_t port = probe.LocalPort().value_or(0);
    probe.Close();
    ExistingSettings("127.0.0.1", port);

    ViewerProcess& viewer = LaunchViewer();
    auto box = WaitForMessageBox(viewer.Id(), kWindowWaitMs);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text,
              L"Die Verbindung zur Box konnte nicht hergestellt werden, bitte die Einstellungen "
              L"\u00fcberpr\u00fcfen!");
    ASSERT_NE(box->owner, nullptr);
    EXPECT_TRUE(IsStartupProgressDialog(box->owner));

    // The first thing a user sees: the startup screen, with the message moved aside.
    ::SetWindowPos(box->window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    WaitUntilPainted(box->window);
    EXPECT_TRUE(SavePaintedScreenshot(box->owner, "startup-progress.bmp"));
    EXPECT_TRUE(SaveScreenshot(nullptr, ScreenshotPath("startup-screen.bmp")));

    // From now on anything the viewer sends to that port would be seen here.
    net::Socket listener = net::Socket::OpenTcp();
    ASSERT_TRUE(listener.Bind(net::kLoopback, port));
    ASSERT_TRUE(listener.Listen());
    PressButton(box->window, IDOK);
    // Then the settings dialog, before the main window; cancelled, it sends nothing either.
    ASSERT_TRUE(CancelSettingsDialog(viewer.Id(), kWindowWaitMs));
    CloseViewer();
    EXPECT_EQ(listener.WaitReadable(500), net::WaitResult::Timeout) << "a request reached the port";
}

// Puts a resource library "vistrel.dll" into a folder (the program's, or the working folder
// "vistrel-work\\"), for as long as it lives.
class TranslationInPlace {
   public:
    explicit TranslationInPlace(const std::string& subfolder = "")
        : target_(DriverFolder() + subfolder + "vistrel.dll")
    {
        ::CreateDirectoryA((DriverFolder() + "vistrel-work").c_str(), nullptr);
        copied_ = ::CopyFileA((DriverFolder() + "vistrel-test-translation.dll").c_str(),
                              target_.c_str(), FALSE) != 0;
    }
    ~TranslationInPlace() { ::DeleteFileA(target_.c_str()); }
    bool Copied() const { return copied_; }

   private:
    std::string target_;
    bool copied_ = false;
};

TEST_F(ViewerWineTest, TextsComeFromTheResourceLibraryWithAFallbackForMissingOnes)
{
    {
        // A library of that name in the working folder is never loaded.
        TranslationInPlace planted("vistrel-work\\");
        ASSERT_TRUE(planted.Copied());
        ViewerProcess viewer("-?");
        ExpectMessageAndConfirm(viewer, kUsage, false);
        EXPECT_EQ(viewer.WaitForExit(kExitWaitMs), 0u);
    }
    TranslationInPlace translation;
    ASSERT_TRUE(translation.Copied());
    {
        ViewerProcess viewer("-?");
        ExpectMessageAndConfirm(viewer, L"Interner Fehler: Nachrichten-ID #6 nicht gefunden!",
                                false);
        EXPECT_EQ(viewer.WaitForExit(kExitWaitMs), 0u);
    }
    ExistingSettings("127.0.0.1", 80);
    {
        ViewerProcess viewer("-d");
        ExpectMessageAndConfirm(viewer, L"The settings were deleted.", false);
        EXPECT_EQ(viewer.WaitForExit(kExitWaitMs), 0u);
    }
}

TEST_F(ViewerStartWineTest, ReceiverWokenAtStartIsSentBackToStandbyAtExit)
{
    if (!HaveReceiver()) GTEST_SKIP() << "VISTREL_TEST_RECEIVER names no simulator";

    auto powerState = [&] {
        auto reply = engine_.SendReceiverRequest(RequestKind::GetFile, "/sim/state");
        if (!reply) return std::string("no reply");
        std::string text(reply->Text());
        return text.find("\"power\":\"on\"") != std::string::npos        ? std::string("on")
               : text.find("\"power\":\"standby\"") != std::string::npos ? std::string("standby")
                                                                         : text;
    };
    ASSERT_TRUE(engine_.SendReceiverRequest(RequestKind::Standby).has_value());
    ASSERT_EQ(powerState(), "standby");

    SettingsForReceiver();
    ASSERT_NE(StartViewer(), nullptr);
    EXPECT_EQ(powerState(), "on");  // the wake-up request arrived
    CloseViewer(WM_CLOSE);
    EXPECT_EQ(powerState(), "standby");  // and the standby request at exit
}

}  // namespace
}  // namespace satlyx::viewer::testing
