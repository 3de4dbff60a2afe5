/*
 * Runs a small source filter against a small sink to check a DirectShow filter framework:
 * connection, streaming, error reporting, enumerators, media type copies and the class factory.
 * The source writes the running sample number into the first byte of each buffer, and the sink
 * stores those bytes so a test can compare the sequence. Settings on the filters are changed while
 * they are stopped, and the results are read once the atomic end-of-stream flag is seen. Pins are
 * connected first, then both filters are paused; a pin refuses to disconnect until its filter is
 * stopped.
 */
#include <evcode.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "capture/framework/win/base_filter.h"
#include "capture/framework/win/class_factory.h"
#include "capture/framework/win/input_pin.h"
#include "capture/framework/win/media_type.h"
#include "capture/framework/win/source_stream_pin.h"

// After the framework headers: it needs their strmif.h.
#include <uuids.h>

namespace satlyx::framework {
namespace {

constexpr GUID kSourceClass{0x1A2B3C4D, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kSinkClass{0x1A2B3C4D, 0x1111, 0x2223, {1, 2, 3, 4, 5, 6, 7, 8}};

// COM is set up once for the thread that runs the tests, before the first of them, and torn down
// after the last.
class ComEnvironment : public testing::Environment {
   public:
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override { CoUninitialize(); }
};
// The initializer runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership of the pointer and deletes it.
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new ComEnvironment);

// The three-byte format block gives the tests something to measure: they expect a size of 3 after
// connecting and after copying, and a last byte of 3.
MediaType StreamType()
{
    MediaType type;
    type.Get().majortype = MEDIATYPE_Stream;
    type.Get().subtype = MEDIASUBTYPE_MPEG1System;
    const uint8_t format[] = {1, 2, 3};
    type.SetFormat(FORMAT_None, format);
    return type;
}

// A source whose worker fills a given number of samples, then ends with a chosen result.
class TestSource : public BaseFilter {
   public:
    class Pin : public SourceStreamPin {
       public:
        explicit Pin(TestSource* owner) : SourceStreamPin(owner, L"Out"), owner_(owner) {}
        // Position 0 is the single type on offer. VFW_S_NO_MORE_ITEMS is a success code, so a
        // caller has to compare with S_OK to notice the end of the list.
        HRESULT GetMediaType(int position, MediaType& type) override
        {
            if (position < 0) return E_INVALIDARG;
            if (position > 0) return VFW_S_NO_MORE_ITEMS;
            type = StreamType();
            return S_OK;
        }
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override
        {
            return type.majortype == MEDIATYPE_Stream ? S_OK : E_FAIL;
        }
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
        {
            if (owner_->refuseBuffers) return E_FAIL;
            request->cBuffers = 4;
            request->cbBuffer = owner_->bufferSize;
            ALLOCATOR_PROPERTIES granted{};
            // SetProperties may succeed and still grant something other than what was asked for,
            // so the granted size is checked too; buffers smaller than bufferSize count as
            // failure.
            const HRESULT hr = allocator->SetProperties(request, &granted);
            return FAILED(hr) ? hr : (granted.cbBuffer < request->cbBuffer ? E_FAIL : S_OK);
        }

       protected:
        HRESULT FillBuffer(IMediaSample* sample) override
        {
            // With samples at 3, the calls see filled at 0, 1 and 2 and produce those bytes; the
            // fourth call returns endResult. S_FALSE is the normal end and an error code the
            // failing one. Nothing here resets filled, so a second run of the same source would
            // end at once.
            if (owner_->filled >= owner_->samples) return owner_->endResult;
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            data[0] = static_cast<BYTE>(owner_->filled);
            // One byte of the buffer is meaningful, whatever its capacity.
            sample->SetActualDataLength(1);
            ++owner_->filled;
            return S_OK;
        }
        void OnWorkerStart() override { ++owner_->workerStarts; }
        void OnWorkerEnd() override { ++owner_->workerEnds; }

       private:
        // A plain back pointer is enough because the filter owns this pin through AddPin.
        TestSource* owner_;
    };

    TestSource() : BaseFilter(L"source", nullptr, kSourceClass)
    {
        AddPin(std::make_unique<Pin>(this));
    }

    int samples = 3;
    HRESULT endResult = S_FALSE;
    long bufferSize = 4096;
    bool refuseBuffers = false;
    // These counters are atomic because the worker changes them while the test thread may look.
    std::atomic<int> filled{0};
    std::atomic<int> workerStarts{0};
    std::atomic<int> workerEnds{0};
};

class TestSink : public BaseFilter {
   public:
    class Pin : public InputPin {
       public:
        explicit Pin(TestSink* owner) : InputPin(owner, L"In"), owner_(owner) {}
        // The sink proposes no types of its own, so a connection has to settle on one from the
        // source.
        HRESULT GetMediaType(int position, MediaType&) override
        {
            return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
        }
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override
        {
            return owner_->accepts && type.majortype == MEDIATYPE_Stream ? S_OK : E_FAIL;
        }

       protected:
        HRESULT OnReceive(IMediaSample* sample) override
        {
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            // Reads the first byte without checking the length, which relies on the source setting
            // an actual length of 1.
            owner_->received.push_back(data[0]);
            return S_OK;
        }
        HRESULT OnEndOfStream() override
        {
            owner_->endOfStream = true;
            return S_OK;
        }

       private:
        TestSink* owner_;
    };

    TestSink() : BaseFilter(L"sink", nullptr, kSinkClass) { AddPin(std::make_unique<Pin>(this)); }

    bool accepts = true;
    // Has no lock of its own; tests read it after endOfStream turns true, when the last sample has
    // already been stored.
    std::vector<int> received;
    std::atomic<bool> endOfStream{false};
};

// Enough of a graph for the filters' event notifications.
class EventGraph : public IFilterGraph, public IMediaEventSink {
   public:
    // Both bases derive from IUnknown, so the casts pick which one is handed out. IUnknown is
    // answered through IFilterGraph every time, which keeps the COM identity pointer stable.
    // AddRef is skipped because the counts below are constants.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IMediaEventSink) {
            *object = static_cast<IMediaEventSink*>(this);
            return S_OK;
        }
        if (iid == IID_IUnknown || iid == IID_IFilterGraph) {
            *object = static_cast<IFilterGraph*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the graph lives on a test's stack and references do not control
    // its lifetime. The filter must therefore leave the graph before that scope ends.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Reconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return E_NOTIMPL; }
    // For EC_ERRORABORT the first parameter carries the failing HRESULT, so narrowing the
    // pointer-sized value loses nothing.
    HRESULT STDMETHODCALLTYPE Notify(LONG code, LONG_PTR param1, LONG_PTR) override
    {
        codes.push_back({code, static_cast<HRESULT>(param1)});
        return S_OK;
    }

    std::vector<std::pair<LONG, HRESULT>> codes;
};

// Filters made on the heap and held by one reference each, like a graph holds them.
template <typename Filter>
Filter* Make()
{
    auto* filter = new Filter();
    filter->NonDelegatingAddRef();
    return filter;
}

class Connection : public testing::Test {
   protected:
    void TearDown() override
    {
        // Runs after a failed ASSERT as well, and after tests that already stopped or
        // disconnected, so the results are ignored. Stopping comes first because a pin of an
        // active filter will not disconnect.
        source->Stop();
        sink->Stop();
        // Connected pins hold their peers' filters; the graph breaks that cycle by disconnecting.
        Out()->Disconnect();
        In()->Disconnect();
        source->NonDelegatingRelease();
        sink->NonDelegatingRelease();
    }
    // The pointer is borrowed from the filter; callers do not release it.
    IPin* Out() { return source->PinAt(0); }
    IPin* In() { return sink->PinAt(0); }
    template <typename Condition>
    static bool WaitFor(Condition condition)
    {
        // Polls up to 2000 times with a sleep of at least one millisecond, so a stalled stream
        // fails the test instead of hanging it. The condition is checked once more at the end.
        for (int i = 0; i < 2000 && !condition(); ++i) Sleep(1);
        return condition();
    }

    // GoogleTest builds a new fixture for each test, so every test starts with fresh, unconnected
    // filters.
    TestSource* source = Make<TestSource>();
    TestSink* sink = Make<TestSink>();
};

TEST_F(Connection, AgreesTypeAndAllocatorThenDeliversUntilEndOfStream)
{
    ASSERT_EQ(Out()->Connect(In(), nullptr), S_OK);
    EXPECT_EQ(Out()->Connect(In(), nullptr), VFW_E_ALREADY_CONNECTED);
    AM_MEDIA_TYPE agreed{};
    ASSERT_EQ(In()->ConnectionMediaType(&agreed), S_OK);
    EXPECT_EQ(agreed.subtype, MEDIASUBTYPE_MPEG1System);
    EXPECT_EQ(agreed.cbFormat, 3u);
    // ConnectionMediaType fills in a copy whose format block belongs to the caller.
    FreeMediaTypeContents(agreed);

    // Run is not called: pausing both filters is enough for the worker to deliver.
    ASSERT_EQ(source->Pause(), S_OK);
    ASSERT_EQ(sink->Pause(), S_OK);
    EXPECT_EQ(Out()->Disconnect(), VFW_E_NOT_STOPPED);
    ASSERT_TRUE(WaitFor([&] { return sink->endOfStream.load(); }));
    EXPECT_EQ(sink->received, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(source->Stop(), S_OK);
    EXPECT_EQ(source->workerStarts, 1);
    EXPECT_EQ(source->workerEnds, 1);
    sink->Stop();
    EXPECT_EQ(Out()->Disconnect(), S_OK);
    EXPECT_EQ(In()->Disconnect(), S_OK);
    IPin* peer = nullptr;
    EXPECT_EQ(Out()->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
}

TEST_F(Connection, FillErrorAbortsTheStreamThroughTheGraph)
{
    EventGraph graph;
    // The graph is joined before streaming so that the source has somewhere to send its event.
    source->JoinFilterGraph(&graph, L"source");
    source->samples = 1;
    source->endResult = E_FAIL;
    ASSERT_EQ(Out()->Connect(In(), nullptr), S_OK);
    ASSERT_EQ(sink->Pause(), S_OK);
    ASSERT_EQ(source->Pause(), S_OK);
    // A failing fill still has to end the stream downstream: one sample arrives, then end of
    // stream, with a single abort event carrying E_FAIL.
    ASSERT_TRUE(WaitFor([&] { return sink->endOfStream.load(); }));
    source->Stop();
    ASSERT_EQ(graph.codes.size(), 1u);
    EXPECT_EQ(graph.codes[0].first, EC_ERRORABORT);
    EXPECT_EQ(graph.codes[0].second, E_FAIL);
    EXPECT_EQ(sink->received.size(), 1u);
    // Detaches the source while the graph still exists; the local graph is gone by the time
    // TearDown runs.
    source->JoinFilterGraph(nullptr, nullptr);
}

TEST_F(Connection, RefusedTypesAndBuffersLeaveBothPinsFree)
{
    sink->accepts = false;
    // Passing no type makes the pins work through the offered list, whose one entry the sink now
    // refuses.
    EXPECT_EQ(Out()->Connect(In(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    sink->accepts = true;
    MediaType video;
    video.Get().majortype = MEDIATYPE_Video;
    video.Get().subtype = MEDIASUBTYPE_YUY2;
    // With the format type set as well, the type is fully specified, so it is tried as it stands
    // and its refusal gets a different error code.
    video.Get().formattype = FORMAT_VideoInfo;
    EXPECT_EQ(Out()->Connect(In(), &video.Get()), VFW_E_TYPE_NOT_ACCEPTED);
    source->refuseBuffers = true;
    // Here the type is accepted and the buffer request fails, yet the caller sees the same code as
    // for a refused type. The loop below checks that neither pin is left half connected.
    EXPECT_EQ(Out()->Connect(In(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    for (IPin* pin : {Out(), In()}) {
        IPin* peer = nullptr;
        EXPECT_EQ(pin->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    }
    source->refuseBuffers = false;
    EXPECT_EQ(Out()->Connect(In(), nullptr), S_OK);
}

TEST_F(Connection, EnumeratorsWalkSkipResetAndClone)
{
    IEnumMediaTypes* types = nullptr;
    ASSERT_EQ(Out()->EnumMediaTypes(&types), S_OK);
    AM_MEDIA_TYPE* fetched[2] = {};
    ULONG count = 0;
    // Two are requested and one exists, so the result is S_FALSE with a count of 1. The enumerator
    // is then at its end, which is why the Skip that follows also reports S_FALSE.
    EXPECT_EQ(types->Next(2, fetched, &count), S_FALSE);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(fetched[0]->majortype, MEDIATYPE_Stream);
    DeleteTaskMediaType(fetched[0]);
    EXPECT_EQ(types->Skip(1), S_FALSE);
    EXPECT_EQ(types->Reset(), S_OK);
    IEnumMediaTypes* clone = nullptr;
    ASSERT_EQ(types->Clone(&clone), S_OK);
    // The clone was taken after Reset, so it begins at the first type. The count pointer may be
    // null when a single item is requested.
    EXPECT_EQ(clone->Next(1, fetched, nullptr), S_OK);
    DeleteTaskMediaType(fetched[0]);
    clone->Release();
    types->Release();

    IEnumPins* pins = nullptr;
    ASSERT_EQ(source->EnumPins(&pins), S_OK);
    IPin* pin = nullptr;
    EXPECT_EQ(pins->Next(1, &pin, nullptr), S_OK);
    EXPECT_EQ(pin, Out());
    pin->Release();
    EXPECT_EQ(pins->Next(1, &pin, nullptr), S_FALSE);
    pins->Release();
}

TEST(MediaTypes, CopiesOwnTheirFormatAndPartialTypesMatch)
{
    MediaType original = StreamType();
    MediaType copy(original);
    // Different addresses show that the copy has its own format block, so each object can free its
    // block independently.
    ASSERT_NE(copy.Get().pbFormat, original.Get().pbFormat);
    EXPECT_EQ(copy.Format().size(), 3u);
    EXPECT_EQ(copy.Format()[2], 3);

    // A zeroed pattern has GUID_NULL in its fields, which act as wildcards and match any type.
    // Filling in the major type narrows it, and the differing subtype finally breaks the match.
    AM_MEDIA_TYPE pattern{};
    EXPECT_TRUE(IsPartialType(pattern));
    EXPECT_TRUE(MatchesPartialType(original.Get(), pattern));
    pattern.majortype = MEDIATYPE_Stream;
    EXPECT_TRUE(MatchesPartialType(original.Get(), pattern));
    pattern.subtype = MEDIASUBTYPE_YUY2;
    EXPECT_FALSE(MatchesPartialType(original.Get(), pattern));
}

UnknownObject* CreateSource(IUnknown*, HRESULT*)
{
    return new TestSource();
}

TEST(ClassFactory, ServesItsTemplatesAndCountsObjects)
{
    const FactoryTemplate templates[] = {{L"source", &kSourceClass, &CreateSource, nullptr}};
    IClassFactory* factory = nullptr;
    EXPECT_EQ(GetClassObjectFromTemplates(templates, kSinkClass, IID_IClassFactory,
                                          reinterpret_cast<void**>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(GetClassObjectFromTemplates(templates, kSourceClass, IID_IClassFactory,
                                          reinterpret_cast<void**>(&factory)),
              S_OK);
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
              S_OK);
    // Once the factory is released, the filter alone must keep the module from unloading;
    // releasing it too turns S_FALSE into S_OK.
    factory->Release();
    EXPECT_EQ(CanUnloadModule(), S_FALSE);
    CLSID clsid{};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kSourceClass);
    filter->Release();
    EXPECT_EQ(CanUnloadModule(), S_OK);
}

}  // namespace
}  // namespace satlyx::framework
