// The built SATLYXSource.ax as COM sees it under Wine: registration, creation, QueryInterface,
// the parameter interface through its vtable, the standard capture interfaces and the pins.

#include <gtest/gtest.h>
#include <ocidl.h>

// clang-format off
#include <strmif.h>
#include <amvideo.h>
#include <uuids.h>
#include <dvdmedia.h>
// clang-format on

#include <string>
#include <vector>

#include "tests/wine/capture/capture_module_environment.h"
#include "tests/wine/capture/wine_test_support.h"

namespace satlyx::wine_test {
namespace {

// Drives the built module only through COM calls, its exported functions and the registry, and
// compares exact result codes and values. The fixture gives each of its tests a new filter held
// through three interface pointers, while the other tests create their filters themselves. The
// registry is the state they share: a filter loads its settings when it is created and saves them
// when it is destroyed, so what one test leaves behind is what the next filter starts from.
// Several Settings tests therefore end by writing common values back, and the registration test
// ends with the module registered.
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new CaptureModuleEnvironment);

// Relative to HKEY_CLASSES_ROOT; the root is passed separately in each check.
const std::wstring kFilterKey = L"CLSID\\" + GuidText(CLSID_SATLYXCapture);
// Used in two ways: the registration test expects a FriendlyName here, and the settings tests
// plant values here as an older version would have left them.
const std::wstring kLegacyEntry =
    L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\" + GuidText(CLSID_SATLYXCapture);
// Where the settings are kept: the user's own key.
const std::wstring kUserSettings = L"Software\\SATLYX Capture";

// The members are released in reverse order of declaration when a test ends. With the last
// reference the filter is destroyed and saves its parameters, so a change made in a test body can
// outlive that test.
class CaptureFilterTest : public testing::Test {
   protected:
    // A failed ASSERT leaves SetUp at once and gtest then skips the test body, so the bodies use
    // the three pointers without checking them again.
    void SetUp() override
    {
        unknown = CreateCaptureFilter();
        ASSERT_TRUE(unknown);
        ASSERT_EQ(unknown->QueryInterface(IID_ISATLYXCapture, capture.ReceiveVoid()), S_OK);
        ASSERT_EQ(unknown->QueryInterface(IID_IBaseFilter, filter.ReceiveVoid()), S_OK);
        // Everything below stays off the network except loopback.
        ASSERT_EQ(SetText(*capture.Get(), 1, "127.0.0.1"), S_OK);
    }

    // The result of FindPin is dropped, so a failed lookup shows only as an empty pointer. The
    // returned pin carries a reference of its own.
    ComPtr<IPin> PinNamed(const wchar_t* name)
    {
        ComPtr<IPin> pin;
        filter->FindPin(name, pin.Receive());
        return pin;
    }

    ComPtr<IUnknown> unknown;
    ComPtr<ISATLYXCapture> capture;
    ComPtr<IBaseFilter> filter;
};

// Goes through the full cycle: register, check, unregister twice, check that creation fails,
// register again.
TEST(Registration, WritesClassesAndCategoriesAndRemovesThem)
{
    const std::wstring pageKey = L"CLSID\\" + GuidText(CLSID_SATLYXCapturePropertyPage);
    // One entry is named by the class id and the other by the display name, so both forms are
    // looked up, first for presence and later for absence.
    const std::vector<std::wstring> categoryEntries = {
        kLegacyEntry, L"CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Instance\\SATLYX Capture"};
    // No kernel-streaming proxy: not among the capture devices, and an older version's entry
    // there goes with the unregistration.
    const std::wstring captureDevicesEntry =
        L"CLSID\\{65E8773D-8F56-11D0-A3B9-00A0C9223196}\\Instance\\SATLYX Capture";

    ASSERT_EQ(RegisterCaptureModule(), S_OK);
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, captureDevicesEntry));
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, kFilterKey, nullptr), L"SATLYX Capture");
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, pageKey, nullptr),
              L"SATLYX Capture Property Page");
    for (const std::wstring& key : {kFilterKey, pageKey}) {
        const std::wstring server = key + L"\\InprocServer32";
        // Only the end of the path is compared, since the directory in front of it depends on
        // where the module lies.
        EXPECT_TRUE(
            ReadRegistryText(HKEY_CLASSES_ROOT, server, nullptr).ends_with(L"SATLYXSource.ax"));
        // With "Both", COM creates the object directly in the caller's apartment, whether
        // single-threaded or multithreaded, and hands out a direct pointer instead of a proxy.
        EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, server, L"ThreadingModel"), L"Both");
    }
    for (const std::wstring& entry : categoryEntries) {
        EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, entry, L"FriendlyName"), L"SATLYX Capture")
            << std::string(entry.begin(), entry.end());
    }

    // Plants the key an older registration would have left. The current registration does not
    // create it, so without this step the check after unregistering would pass even if nothing
    // were removed.
    HKEY olderEntry = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, captureDevicesEntry.c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &olderEntry, nullptr),
              ERROR_SUCCESS);
    // Closed before the unregistration, so that this test holds no handle to a key that is about
    // to be deleted.
    RegCloseKey(olderEntry);
    ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, captureDevicesEntry));
    // Entries already gone are as good as removed.
    EXPECT_EQ(CallExport("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kFilterKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, pageKey));
    for (const std::wstring& entry : categoryEntries)
        EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, entry));
    // With the class key gone COM has no way from the class id to the module, so creation has to
    // come back empty.
    EXPECT_FALSE(CreateCaptureFilter());

    // Puts back the class entry that later tests need: each of them creates the filter by its
    // class id.
    ASSERT_EQ(RegisterCaptureModule(), S_OK);
    EXPECT_TRUE(CreateCaptureFilter());
}

// COM allows aggregation only when the outer object asks for IUnknown, because it needs the inner
// object's own, non-delegating IUnknown to control its lifetime. A request for any other interface
// together with an outer object must fail.
TEST(Creation, AggregatesOnlyThroughIUnknown)
{
    // Any object serves as the outer unknown for the check.
    ComPtr<IUnknown> outer = CreateCaptureFilter();
    ASSERT_TRUE(outer);
    // Declared after outer and so released before it: the aggregated object goes while the object
    // it delegates to still exists.
    ComPtr<IUnknown> inner;
    EXPECT_EQ(CoCreateInstance(CLSID_SATLYXCapture, outer.Get(), CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, inner.ReceiveVoid()),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(CLSID_SATLYXCapture, outer.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                               inner.ReceiveVoid()),
              S_OK);
}

TEST_F(CaptureFilterTest, AnswersExactlyTheListedInterfaces)
{
    // These are the interfaces of the filter object itself; those of its pins are checked in the
    // pin tests.
    const GUID answered[] = {IID_IUnknown,       IID_IBaseFilter,          IID_IMediaFilter,
                             IID_IPersist,       IID_IAMovieSetup,         IID_IAMTVTuner,
                             IID_IAMTuner,       IID_IAMCrossbar,          IID_IMediaSeeking,
                             IID_ISATLYXCapture, IID_ISpecifyPropertyPages};
    for (const GUID& iid : answered) {
        ComPtr<IUnknown> answer;
        EXPECT_EQ(unknown->QueryInterface(iid, answer.ReceiveVoid()), S_OK)
            << std::string(GuidText(iid).begin(), GuidText(iid).end());
        // Every interface leads back to the same object.
        ComPtr<IUnknown> identity;
        // COM's identity rule: asking any interface of an object for IUnknown gives the same
        // pointer, so comparing two addresses is enough to prove one object.
        ASSERT_EQ(answer->QueryInterface(IID_IUnknown, identity.ReceiveVoid()), S_OK);
        EXPECT_EQ(identity.Get(), unknown.Get());
    }
    const GUID refused[] = {
        IID_IPin,         IID_IMemInputPin, IID_IAMStreamConfig, IID_IFileSourceFilter,
        IID_IPropertyBag, IID_IPropertyPage};
    for (const GUID& iid : refused) {
        // Starts as a non-null value so that the check for nullptr proves the refusal cleared the
        // output, as COM requires of a failed QueryInterface.
        void* answer = reinterpret_cast<void*>(1);
        EXPECT_EQ(unknown->QueryInterface(iid, &answer), E_NOINTERFACE);
        EXPECT_EQ(answer, nullptr);
    }
    EXPECT_EQ(unknown->QueryInterface(IID_ISATLYXCapture, nullptr), E_POINTER);

    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(unknown->QueryInterface(IID_ISpecifyPropertyPages, pages.ReceiveVoid()), S_OK);
    // GetPages allocates the array with the COM task allocator and the caller becomes its owner,
    // hence the CoTaskMemFree below.
    CAUUID list{};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 1u);
    EXPECT_EQ(list.pElems[0], CLSID_SATLYXCapturePropertyPage);
    CoTaskMemFree(list.pElems);
    EXPECT_EQ(filter->QueryVendorInfo(nullptr), E_NOTIMPL);
}

// Calls the two methods by slot, as a caller with only the interface's layout would.
TEST_F(CaptureFilterTest, ParameterMethodsSitInSlotsThreeAndFour)
{
    using Set = HRESULT(STDMETHODCALLTYPE*)(ISATLYXCapture*, int64_t, int64_t);
    using Get = HRESULT(STDMETHODCALLTYPE*)(ISATLYXCapture*, int64_t, void*, void*);
    // The first word of a COM interface pointer's target is the address of its function table.
    // Slots 0 to 2 are QueryInterface, AddRef and Release, so the interface's own methods begin at
    // slot 3. Reordering the two methods, or adding one before them, would break callers built
    // against this layout.
    void** slots = *reinterpret_cast<void***>(capture.Get());
    const auto set = reinterpret_cast<Set>(slots[3]);
    const auto get = reinterpret_cast<Get>(slots[4]);
    // A function taken from the table has no implicit object, so the interface pointer is passed
    // as the first argument.
    EXPECT_EQ(set(capture.Get(), 18, 1), S_OK);
    int64_t value = 0;
    // Code 18 gives a single value, so the second output pointer may be null.
    EXPECT_EQ(get(capture.Get(), 18, &value, nullptr), S_OK);
    EXPECT_EQ(value, 1);
}

// Keeps two kinds of refusal apart: E_FAIL for a code that does not exist or does not work in that
// direction, E_POINTER for a missing pointer.
TEST_F(CaptureFilterTest, RefusesUnknownCodesAndMissingPointers)
{
    ISATLYXCapture& c = *capture.Get();
    int64_t out1 = 0;
    int64_t out2 = 0;
    // The third value has 1 in its low 32 bits and 1 in its high 32 bits. If the code were cut to
    // 32 bits it would pass for code 1, so E_FAIL shows that all 64 bits are compared.
    for (int64_t code : {int64_t{0}, int64_t{33}, (int64_t{1} << 32) | 1, int64_t{-1}}) {
        EXPECT_EQ(c.SetParameter(code, 1), E_FAIL) << code;
        EXPECT_EQ(c.GetParameter(code, &out1, &out2), E_FAIL) << code;
    }
    // Some of these can be read but not set: 12, 14 and 16 are read successfully in the next test.
    // Code 7 is left out here and appears in the list of unreadable codes below.
    for (int64_t code : {5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17})
        EXPECT_EQ(c.SetParameter(code, 1), E_FAIL) << code;
    for (int64_t code : {7, 10, 11, 20, 22, 25})
        EXPECT_EQ(c.GetParameter(code, &out1, &out2), E_FAIL) << code;
    // Codes 7, 10, 11, 20, 22 and 25 gave E_FAIL just above when both pointers were present, yet
    // give E_POINTER here. The first pointer is therefore checked before the code's own handling,
    // and that order is part of what is tested.
    for (int64_t code = 1; code <= 25; ++code)
        EXPECT_EQ(c.GetParameter(code, nullptr, &out2), E_POINTER) << code;
    // Codes 1, 2 and 3 take text, so a value of 0 is a missing pointer. Code 25 takes a number but
    // answers 0 with the same error.
    for (int64_t code : {1, 2, 3, 25}) EXPECT_EQ(c.SetParameter(code, 0), E_POINTER) << code;
    // These codes give two results, so the second pointer is required as well; codes 16 and 18
    // accept a null there.
    for (int64_t code : {14, 15, 19}) EXPECT_EQ(c.GetParameter(code, &out1, nullptr), E_POINTER);
}

// Writes parameters and reads them back from the same object, so this covers the filter's own
// state and not the stored settings.
TEST_F(CaptureFilterTest, KeepsWhatIsSet)
{
    ISATLYXCapture& c = *capture.Get();
    struct TextCase {
        int64_t code;
        const char* text;
    };
    for (const TextCase& t :
         {TextCase{1, "127.0.0.5"}, TextCase{1, ""}, TextCase{2, "admin"}, TextCase{3, "s3cret"}}) {
        EXPECT_EQ(SetText(c, t.code, t.text), S_OK);
        EXPECT_EQ(GetText(c, t.code), t.text);
    }
    // The expected reading has its own field beside the written value; in all the cases here the
    // two are equal.
    struct FlagCase {
        int64_t code;
        int64_t value;
        int64_t read;
    };
    // Codes 4 and 24 are written with both 0 and 1, so at least one of the two writes changes the
    // value, whatever settings the filter loaded at creation.
    for (const FlagCase& f : {FlagCase{4, 0, 0}, FlagCase{4, 1, 1}, FlagCase{18, 1, 1},
                              FlagCase{24, 1, 1}, FlagCase{24, 0, 0}, FlagCase{21, 1, 1}}) {
        EXPECT_EQ(c.SetParameter(f.code, f.value), S_OK);
        EXPECT_EQ(GetNumber(c, f.code), f.read) << f.code;
    }
    // Two numbers travel in one value: 0x1FF in the high 32 bits and 0x200 in the low 32 bits.
    // Reading gives the low half first, so audio is 0x200 (512) and video is 0x1FF (511).
    EXPECT_EQ(c.SetParameter(19, (int64_t{0x1FF} << 32) + 0x200), S_OK);
    int64_t audio = 0;
    int64_t video = 0;
    EXPECT_EQ(c.GetParameter(19, &audio, &video), S_OK);
    EXPECT_EQ(audio, 0x200);
    EXPECT_EQ(video, 0x1FF);

    // Nothing streams: the statistics read as zero.
    int64_t out1 = 7;
    // Both outputs start at 7, so a zero afterwards must have been written by the call.
    int64_t out2 = 7;
    EXPECT_EQ(c.GetParameter(12, &out1, &out2), S_OK);
    EXPECT_EQ(out1, 0);
    EXPECT_EQ(c.GetParameter(14, &out1, &out2), S_OK);
    EXPECT_EQ(out1, 0);
    EXPECT_EQ(out2, 0);
    EXPECT_EQ(c.GetParameter(16, &out1, nullptr), S_OK);
    EXPECT_EQ(out1, 0);
    // 0x10050 is 65616, more than 16 bits can hold, and is still accepted. Code 25 cannot be read
    // back, so the result code is all that can be checked.
    EXPECT_EQ(c.SetParameter(25, 0x10050), S_OK);
}

// Needs no graph, no connected pin and no receiver. The exact codes count, because a host can tell
// E_FAIL from E_NOTIMPL and S_FALSE from S_OK.
TEST_F(CaptureFilterTest, StandardCaptureInterfacesGiveTheirFixedAnswers)
{
    ComPtr<IAMTVTuner> tuner;
    ASSERT_EQ(unknown->QueryInterface(IID_IAMTVTuner, tuner.ReceiveVoid()), S_OK);
    LONG a = 5;
    LONG b = 5;
    EXPECT_EQ(tuner->get_VideoFrequency(&a), E_FAIL);
    EXPECT_EQ(tuner->get_AudioFrequency(&a), E_NOTIMPL);
    EXPECT_EQ(tuner->put_Channel(1, 0, 0), E_NOTIMPL);
    EXPECT_EQ(tuner->ChannelMinMax(&a, &b), E_NOTIMPL);
    // None of the failed calls above wrote to its output: a still has the value it started with.
    EXPECT_EQ(a, 5);

    ComPtr<IAMCrossbar> crossbar;
    ASSERT_EQ(unknown->QueryInterface(IID_IAMCrossbar, crossbar.ReceiveVoid()), S_OK);
    // The call reports failure and yet fills in both counts. An early return on the failure path
    // would leave a and b at 5 and break the two checks that follow.
    EXPECT_EQ(crossbar->get_PinCounts(&a, &b), E_FAIL);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(crossbar->CanRoute(1, 1), S_OK);
    EXPECT_EQ(crossbar->Route(0, 1), E_FAIL);
    // With a single output pin, 0 is the only valid index: 1 is refused, and 0 is reported as
    // routed to input 0.
    EXPECT_EQ(crossbar->get_IsRoutedTo(1, &a), E_FAIL);
    EXPECT_EQ(crossbar->get_IsRoutedTo(0, &a), S_OK);
    EXPECT_EQ(a, 0);
    // The first argument chooses between input and output pins; the index counts from 0 within
    // that side, so input 1 does not exist.
    EXPECT_EQ(crossbar->get_CrossbarPinInfo(TRUE, 1, &a, &b), E_FAIL);
    EXPECT_EQ(crossbar->get_CrossbarPinInfo(FALSE, 0, &a, &b), S_OK);
    EXPECT_EQ(b, 1);  // PhysConn_Video_Tuner

    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(unknown->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid()), S_OK);
    DWORD caps = 0;
    EXPECT_EQ(seeking->GetCapabilities(&caps), S_OK);
    EXPECT_EQ(caps, 8u);
    caps = 8;
    EXPECT_EQ(seeking->CheckCapabilities(&caps), S_OK);
    // 9 is the supported bit 8 plus bit 1, which the filter lacks. Having only part of what was
    // asked gives S_FALSE, which still passes a SUCCEEDED test.
    caps = 9;
    EXPECT_EQ(seeking->CheckCapabilities(&caps), S_FALSE);
    EXPECT_EQ(seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME), S_OK);
    // The refusal is S_FALSE and not an error, so the format is read back to show that it did not
    // change.
    EXPECT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_FRAME), S_FALSE);
    GUID format{};
    EXPECT_EQ(seeking->GetTimeFormat(&format), S_OK);
    EXPECT_EQ(format, TIME_FORMAT_MEDIA_TIME);
    LONGLONG current = -1;
    LONGLONG stop = -1;
    EXPECT_EQ(seeking->GetPositions(&current, &stop), S_OK);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(seeking->GetDuration(&current), E_NOTIMPL);
    double rate = 0;
    // The new rate is accepted but has no effect: GetRate still gives 1.0. That value is exact in
    // a double, so a plain comparison works.
    EXPECT_EQ(seeking->SetRate(2.0), S_OK);
    EXPECT_EQ(seeking->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 1.0);
}

// Walks a single enumerator, so the order of the pins is checked along with their names, direction
// and media types.
TEST_F(CaptureFilterTest, FivePinsInOrderWithTheirTypes)
{
    struct PinCase {
        const wchar_t* name;
        GUID major;
    };
    // The "Audio" pin is expected to offer a null major type, unlike "A_ES", which names audio.
    const PinCase expected[] = {{L"Video", MEDIATYPE_Video},
                                {L"Audio", GUID_NULL},
                                {L"PS", MEDIATYPE_Stream},
                                {L"V_ES", MEDIATYPE_Video},
                                {L"A_ES", MEDIATYPE_Audio}};
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.Receive()), S_OK);
    for (const PinCase& pinCase : expected) {
        ComPtr<IPin> pin;
        ASSERT_EQ(pins->Next(1, pin.Receive(), nullptr), S_OK);
        PIN_INFO info{};
        ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
        // QueryPinInfo hands out a counted reference to the filter. Without this Release the
        // filter would never be destroyed and would not save its settings.
        info.pFilter->Release();
        EXPECT_STREQ(info.achName, pinCase.name);
        EXPECT_EQ(info.dir, PINDIR_OUTPUT);

        ComPtr<IEnumMediaTypes> types;
        ASSERT_EQ(pin->EnumMediaTypes(types.Receive()), S_OK);
        AM_MEDIA_TYPE* type = nullptr;
        ULONG fetched = 0;
        ASSERT_EQ(types->Next(1, &type, &fetched), S_OK);
        EXPECT_EQ(type->majortype, pinCase.major);
        EXPECT_FALSE(type->bTemporalCompression);
        // Types with another format block skip these checks, since the cast below is valid only
        // for this layout.
        if (type->formattype == FORMAT_MPEG2Video) {
            // What a strict decoder reads of the block, through the platform's own layout.
            ASSERT_GE(type->cbFormat, offsetof(MPEG2VIDEOINFO, dwSequenceHeader));
            // The structure ends in a variable-length sequence header, so the size check above
            // asks only for the part before it; all the fields read here lie in that part.
            const auto* video = reinterpret_cast<const MPEG2VIDEOINFO*>(type->pbFormat);
            EXPECT_EQ(video->hdr.bmiHeader.biWidth, 720);
            EXPECT_EQ(video->hdr.bmiHeader.biHeight, 576);
            EXPECT_EQ(video->hdr.rcSource.right, 720);
            // Counted in units of 100 nanoseconds: 400000 is 40 milliseconds, or 25 pictures a
            // second.
            EXPECT_EQ(video->hdr.AvgTimePerFrame, 400000);
            EXPECT_EQ(video->dwProfile, 2u);  // main profile at main level
            EXPECT_EQ(video->dwLevel, 2u);
        }
        // The caller owns both blocks. The format block goes first because its address is stored
        // in the structure freed next.
        CoTaskMemFree(type->pbFormat);
        CoTaskMemFree(type);
        // Each pin offers exactly one type, so a second request finds nothing.
        EXPECT_EQ(types->Next(1, &type, &fetched), S_FALSE);
    }
    ComPtr<IPin> none;
    // After the five expected pins the enumerator must be at its end, which rules out a sixth.
    EXPECT_EQ(pins->Next(1, none.Receive(), nullptr), S_FALSE);
}

TEST_F(CaptureFilterTest, VideoPinAnswersLikeACapturePin)
{
    ComPtr<IPin> video = PinNamed(L"Video");
    ASSERT_TRUE(video);
    ComPtr<IKsPropertySet> properties;
    ASSERT_EQ(video->QueryInterface(IID_IKsPropertySet, properties.ReceiveVoid()), S_OK);
    GUID category{};
    DWORD returned = 0;
    // Property 0 of this set is the pin's category, the value by which capture programs find the
    // right pin.
    EXPECT_EQ(
        properties->Get(AMPROPSETID_Pin, 0, nullptr, 0, &category, sizeof category, &returned),
        S_OK);
    EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);
    // The size of a GUID; the next call offers only 8 bytes and is refused.
    EXPECT_EQ(returned, 16u);
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, 0, nullptr, 0, &category, 8, &returned),
              E_UNEXPECTED);
    // This is the Win32 error ERROR_NOT_FOUND (1168, or 0x490) wrapped as an HRESULT: the set is
    // known but the property is not. An unknown set gives E_FAIL instead.
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, 1, nullptr, 0, &category, 16, &returned),
              static_cast<HRESULT>(0x80070490));
    EXPECT_EQ(properties->Get(GUID_NULL, 0, nullptr, 0, &category, 16, &returned), E_FAIL);
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, 0, nullptr, 0, nullptr, 16, nullptr), E_POINTER);
    EXPECT_EQ(properties->Set(AMPROPSETID_Pin, 0, nullptr, 0, &category, 16), E_NOTIMPL);
    DWORD support = 0;
    // Get refuses this same set, but QuerySupported answers without looking at which set or
    // property is asked for here.
    EXPECT_EQ(properties->QuerySupported(GUID_NULL, 7, &support), S_OK);
    EXPECT_EQ(support, 1u);

    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(video->QueryInterface(IID_IAMStreamConfig, config.ReceiveVoid()), S_OK);
    int count = -1;
    int size = -1;
    // No capabilities are listed, which fits with GetStreamCaps not being implemented at the end
    // of this block.
    EXPECT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(size, 0);
    AM_MEDIA_TYPE* format = nullptr;
    ASSERT_EQ(config->GetFormat(&format), S_OK);
    EXPECT_EQ(format->subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(format->formattype, FORMAT_VideoInfo);
    // Larger than the VIDEOINFOHEADER the block is cast to below, so that access stays inside the
    // allocation.
    EXPECT_EQ(format->cbFormat, 1128u);
    // The offered type is the one it accepts; any other picture size is refused.
    EXPECT_EQ(config->SetFormat(format), S_OK);
    // Changes only the width and leaves the rest of the accepted type alone, so the refusals that
    // follow come from the picture size.
    reinterpret_cast<VIDEOINFOHEADER*>(format->pbFormat)->bmiHeader.biWidth = 720;
    EXPECT_EQ(config->SetFormat(format), E_INVALIDARG);
    // The same type is refused in two ways: SetFormat gives an error, while QueryAccept answers
    // with the success code S_FALSE.
    EXPECT_EQ(video->QueryAccept(format), S_FALSE);
    CoTaskMemFree(format->pbFormat);
    CoTaskMemFree(format);
    EXPECT_EQ(config->GetStreamCaps(0, &format, nullptr), E_NOTIMPL);

    ComPtr<IAMDroppedFrames> dropped;
    ASSERT_EQ(video->QueryInterface(IID_IAMDroppedFrames, dropped.ReceiveVoid()), S_OK);
    LONG frames = -1;
    EXPECT_EQ(dropped->GetNumDropped(&frames), S_OK);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(dropped->GetNumNotDropped(nullptr), E_POINTER);
    ComPtr<IAMStreamControl> control;
    ASSERT_EQ(video->QueryInterface(IID_IAMStreamControl, control.ReceiveVoid()), S_OK);
    EXPECT_EQ(control->StartAt(nullptr, 0), E_NOTIMPL);
    ComPtr<IAMVideoCompression> compression;
    ASSERT_EQ(video->QueryInterface(IID_IAMVideoCompression, compression.ReceiveVoid()), S_OK);
    EXPECT_EQ(compression->put_Quality(0.5), E_NOTIMPL);

    // The configuration interface belongs to the "Video" pin alone, so a host that searches by
    // interface cannot pick another pin.
    for (const wchar_t* other : {L"Audio", L"PS", L"V_ES", L"A_ES"}) {
        ComPtr<IAMStreamConfig> none;
        EXPECT_EQ(PinNamed(other)->QueryInterface(IID_IAMStreamConfig, none.ReceiveVoid()),
                  E_NOINTERFACE);
    }
}

TEST(Settings, SurviveTheFilterAndKeepThePasswordSealed)
{
    {
        // The two pointers in this block are the only references, so the filter is destroyed at
        // its closing brace, before the registry is read.
        ComPtr<IUnknown> first = CreateCaptureFilter();
        ComPtr<ISATLYXCapture> c;
        ASSERT_EQ(first->QueryInterface(IID_ISATLYXCapture, c.ReceiveVoid()), S_OK);
        SetText(*c.Get(), 1, "127.0.0.42");
        SetText(*c.Get(), 2, "operator");
        SetText(*c.Get(), 3, "TopSecret77");
        c->SetParameter(4, 0);
        c->SetParameter(18, 1);
        c->SetParameter(24, 1);
    }  // destroying the filter saves

    const std::wstring stored = ReadRegistryText(HKEY_CURRENT_USER, kUserSettings, L"Password");
    ASSERT_FALSE(stored.empty()) << "destroying the filter stored no settings";
    // Two checks on the stored form: the clear text does not occur in it, and it carries the
    // prefix of a sealed value. That it can still be opened is shown by the second filter below.
    EXPECT_EQ(stored.find(L"TopSecret77"), std::wstring::npos);
    EXPECT_TRUE(stored.starts_with(L"protected:"));
    EXPECT_EQ(ReadRegistryText(HKEY_CURRENT_USER, kUserSettings, L"IPAddress"), L"127.0.0.42");
    // Nothing goes to the machine-wide entry an ordinary user cannot write.
    EXPECT_NE(ReadRegistryText(HKEY_CLASSES_ROOT, kLegacyEntry, L"IPAddress"), L"127.0.0.42");

    {
        // A new object with no link to the first one, so whatever it returns must have come from
        // the registry.
        ComPtr<IUnknown> second = CreateCaptureFilter();
        ComPtr<ISATLYXCapture> c;
        ASSERT_EQ(second->QueryInterface(IID_ISATLYXCapture, c.ReceiveVoid()), S_OK);
        EXPECT_EQ(GetText(*c.Get(), 1), "127.0.0.42");
        EXPECT_EQ(GetText(*c.Get(), 2), "operator");
        EXPECT_EQ(GetText(*c.Get(), 3), "TopSecret77");
        EXPECT_EQ(GetNumber(*c.Get(), 4), 0);
        EXPECT_EQ(GetNumber(*c.Get(), 18), 1);
        EXPECT_EQ(GetNumber(*c.Get(), 24), 1);
        // Back to the defaults for the other tests of this prefix.
        SetText(*c.Get(), 1, "127.0.0.1");
        // Like the other values here, this reaches the registry only when the second filter is
        // destroyed at the end of the block.
        SetText(*c.Get(), 2, "root");
        SetText(*c.Get(), 3, "plim7");
        c->SetParameter(4, 1);
        c->SetParameter(18, 0);
        c->SetParameter(24, 0);
    }
}

TEST(Settings, OlderPlainPasswordStillLoads)
{
    const std::wstring plain = L"OldPlain1";
    HKEY key = nullptr;
    // Opens the key without creating it, so a filter must already have saved settings for this
    // user before this test runs.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kUserSettings.c_str(), 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminating zero: 9 characters plus 1, at 2 bytes
    // each, make 20.
    RegSetValueExW(key, L"Password", 0, REG_SZ, reinterpret_cast<const BYTE*>(plain.c_str()),
                   static_cast<DWORD>((plain.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);

    // Created only after the value is in place, because the settings are loaded at creation.
    ComPtr<IUnknown> filter = CreateCaptureFilter();
    ComPtr<ISATLYXCapture> c;
    ASSERT_EQ(filter->QueryInterface(IID_ISATLYXCapture, c.ReceiveVoid()), S_OK);
    // A stored value without the "protected:" prefix is taken as it stands.
    EXPECT_EQ(GetText(*c.Get(), 3), "OldPlain1");
    SetText(*c.Get(), 3, "plim7");
}

// Settings an older version kept in the category entry's property bag are taken over once, while
// the user has no key of their own; from the first save on the user's key is what counts.
TEST(Settings, AnOlderVersionsSettingsAreTakenOverOnce)
{
    // An ASSERT inside the lambda leaves only the lambda, which must return void for it to
    // compile. RegCreateKeyExW opens the key if it already exists, so the same helper serves for
    // both roots.
    auto setText = [](HKEY root, const std::wstring& path, const wchar_t* name,
                      const std::wstring& text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    };
    // Removes the user's key with all its values, the condition under which the older entry is
    // consulted. A key that is already absent serves just as well.
    RegDeleteTreeW(HKEY_CURRENT_USER, kUserSettings.c_str());
    setText(HKEY_CLASSES_ROOT, kLegacyEntry, L"IPAddress", L"127.0.0.44");
    setText(HKEY_CLASSES_ROOT, kLegacyEntry, L"Login", L"elder");
    {
        ComPtr<IUnknown> filter = CreateCaptureFilter();
        ComPtr<ISATLYXCapture> c;
        ASSERT_EQ(filter->QueryInterface(IID_ISATLYXCapture, c.ReceiveVoid()), S_OK);
        EXPECT_EQ(GetText(*c.Get(), 1), "127.0.0.44");
        EXPECT_EQ(GetText(*c.Get(), 2), "elder");
    }
    // The filter saved on destruction at the end of the block, so the older login has now been
    // copied to the user's key.
    EXPECT_EQ(ReadRegistryText(HKEY_CURRENT_USER, kUserSettings, L"Login"), L"elder");

    // Both places now hold a login: "elder" in the user's key and "ignored" in the older entry.
    // Reading "elder" below proves that the older entry is no longer consulted.
    setText(HKEY_CLASSES_ROOT, kLegacyEntry, L"Login", L"ignored");
    setText(HKEY_CURRENT_USER, kUserSettings, L"IPAddress", L"127.0.0.1");
    ComPtr<IUnknown> filter = CreateCaptureFilter();
    ComPtr<ISATLYXCapture> c;
    ASSERT_EQ(filter->QueryInterface(IID_ISATLYXCapture, c.ReceiveVoid()), S_OK);
    EXPECT_EQ(GetText(*c.Get(), 2), "elder");
    SetText(*c.Get(), 2, "root");
}

// Registering again rewrites the module's entries while saved settings exist; a filter created
// afterwards must still load them.
TEST(Settings, ReRegistrationKeepsThem)
{
    {
        ComPtr<IUnknown> first = CreateCaptureFilter();
        ComPtr<ISATLYXCapture> c;
        ASSERT_EQ(first->QueryInterface(IID_ISATLYXCapture, c.ReceiveVoid()), S_OK);
        SetText(*c.Get(), 1, "127.0.0.43");
        SetText(*c.Get(), 2, "keeper");
        c->SetParameter(24, 1);
    }
    // Called after the first filter is gone, so its settings have already been saved.
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    ComPtr<IUnknown> second = CreateCaptureFilter();
    ComPtr<ISATLYXCapture> c;
    ASSERT_EQ(second->QueryInterface(IID_ISATLYXCapture, c.ReceiveVoid()), S_OK);
    EXPECT_EQ(GetText(*c.Get(), 1), "127.0.0.43");
    EXPECT_EQ(GetText(*c.Get(), 2), "keeper");
    EXPECT_EQ(GetNumber(*c.Get(), 24), 1);
    // Restores common values for later filters; they are saved when this one is released at the
    // end of the test.
    SetText(*c.Get(), 1, "127.0.0.1");
    SetText(*c.Get(), 2, "root");
    c->SetParameter(24, 0);
}

}  // namespace
}  // namespace satlyx::wine_test
