/*
 * Holds the playback graphs as constant tables and hands them out as spans, so the code that
 * builds a graph walks rows in order and needs no class identifiers or pin names of its own. Row
 * order is creation order for filters and connection order for pins. The two flags choose between
 * whole tables, and each variant table copies its shared rows from a base table by index. The
 * tables have static lifetime, so a returned span never dangles.
 */
#include "viewer/playback/graph_plan.h"

#include <iterator>

namespace satlyx::viewer {

namespace {

using R = FilterRole;

// Capture must stay ahead of Demultiplexer: a demultiplexer that is not registered makes the
// builder go on with kSystem, which has no capture row and counts on that filter being in the
// graph already.
constexpr FilterStep kPrescribed[] = {
    {R::Capture, "{B0380267-8077-48E1-AAA7-ABA456C200C5}", 1007, 1009},
    {R::Demultiplexer, "{AD119551-E651-4587-823E-B0AC997984AD}", 1010, 1012},
    {R::VideoDecoder, "{4FED19D5-CD87-459E-97E6-566BA0E2C67F}", 1013, 1014},
    {R::Deinterlacer, "{64DAD9C2-7D8A-478F-9BDC-A29ECEDFEC19}", 1022, 1024},
    {R::SampleGrabber, "{C1F400A0-3F08-11D3-9F0B-006008039E37}", 1034, 1035},
    {R::VideoRenderer, "{11C012C1-5563-11D3-8D66-00AA00A01893}", 1015, 1016},
    {R::AudioDecoder, "{0EFC5A84-7F47-4EE7-BFFB-E81290541844}", 1017, 1018},
    {R::AudioRenderer, "{79376820-07D0-11CF-A24D-0020AFD79767}", 1019, 1020},
};

// Rows are taken by position, so inserting or moving a row in kPrescribed shifts them here too.
// Only index 6, the audio decoder, differs, and it keeps messages 1017 and 1018.
constexpr FilterStep kPrescribedAlternativeAudio[] = {
    kPrescribed[0],
    kPrescribed[1],
    kPrescribed[2],
    kPrescribed[3],
    kPrescribed[4],
    kPrescribed[5],
    {R::AudioDecoder, kAlternativeAudioDecoderClassId, 1017, 1018},
    kPrescribed[7],
};

constexpr ConnectionStep kWithGrabber[] = {
    {R::Capture, "PS", R::Demultiplexer, "Input", 1025},
    {R::Demultiplexer, "Video", R::VideoDecoder, "Video Input", 1026},
    {R::VideoDecoder, "Video Output", R::Deinterlacer, "Input", 1027},
    {R::Deinterlacer, "Output", R::SampleGrabber, "Input", 1037},
    {R::SampleGrabber, "Output", R::VideoRenderer, "Input", 1038},
    {R::Demultiplexer, "Audio", R::AudioDecoder, "XForm In", 1029},
    {R::AudioDecoder, "XForm Out", R::AudioRenderer, "Audio Input pin (rendered)", 1030},
};

// Rows 3 and 4 of kWithGrabber, into and out of the grabber, become one direct connection with
// message 1028, so seven steps shrink to six.
constexpr ConnectionStep kWithoutGrabber[] = {
    kWithGrabber[0],
    kWithGrabber[1],
    kWithGrabber[2],
    {R::Deinterlacer, "Output", R::VideoRenderer, "Input", 1028},
    kWithGrabber[5],
    kWithGrabber[6],
};

// The MPEG-2 demultiplexer, the DTV-DVD video and audio decoders, the Video Mixing Renderer 9
// (windowed, it takes the decoder's VIDEOINFOHEADER2 and deinterlaces) and the DirectSound
// renderer. Each step has a message of its own, shown with the error's text.
constexpr FilterStep kSystem[] = {
    {R::Demultiplexer, "{AFB6C280-2C41-11D3-8A60-0000F81E0E4A}", 1039, 1040},
    {R::VideoDecoder, "{212690FB-83E5-4526-8FD7-74478B7939CD}", 1042, 1043},
    {R::VideoRenderer, "{51B4ABF3-748F-4E3B-A276-C828330E926A}", 1044, 1045},
    {R::AudioDecoder, "{E1F1A0B8-BEEE-490D-BA7C-066C40B5E2B9}", 1046, 1047},
    {R::AudioRenderer, "{79376820-07D0-11CF-A24D-0020AFD79767}", 1048, 1049},
};

// These names must match the output pin names in the Demultiplexer rows of kSystemConnections,
// because the pins are created under them and then looked up by them.
constexpr StreamPinStep kSystemPins[] = {
    {"Video", StreamKind::MpegVideo, 0xE0},
    {"Audio", StreamKind::MpegAudio, 0xC0},
};

// Snapshots come from the renderer, so there is no grabber whatever the capture option says.
constexpr ConnectionStep kSystemConnections[] = {
    {R::Capture, "PS", R::Demultiplexer, "", 1052},
    {R::Demultiplexer, "Video", R::VideoDecoder, "", 1053},
    {R::VideoDecoder, "", R::VideoRenderer, "", 1054},
    {R::Demultiplexer, "Audio", R::AudioDecoder, "", 1055},
    {R::AudioDecoder, "", R::AudioRenderer, "", 1056},
};

// Indexed by the enum's value, so the order must follow FilterRole; the assertion catches a wrong
// count but not two swapped names.
constexpr std::string_view kRoleNames[] = {"Capture",       "Demultiplexer", "VideoDecoder",
                                           "Deinterlacer",  "SampleGrabber", "VideoRenderer",
                                           "AudioDecoder",  "AudioRenderer"};
static_assert(std::size(kRoleNames) == kFilterRoleCount);

// Same rule for FilterInterface: StreamMapping has value 5 and so yields "IMpeg2Demultiplexer".
constexpr std::string_view kInterfaceNames[] = {
    "ISATLYXCapture", "IPCLECommands",     "IDeInterlace",           "ISampleGrabber",
    "IBasicAudio",    "IMpeg2Demultiplexer", "IVMRFilterConfig9", "IVMRDeinterlaceControl9",
    "IBasicVideo"};
static_assert(std::size(kInterfaceNames) == kFilterInterfaceCount);

}  // namespace

std::string_view FilterRoleName(FilterRole role)
{
    return kRoleNames[static_cast<size_t>(role)];
}

std::string_view FilterInterfaceName(FilterInterface which)
{
    return kInterfaceNames[static_cast<size_t>(which)];
}

// Both tables include the sample grabber row; leaving it out when capture is disabled is up to the
// caller.
std::span<const FilterStep> PrescribedFilters(bool alternativeAudioDecoder)
{
    if (alternativeAudioDecoder) return kPrescribedAlternativeAudio;
    return kPrescribed;
}

std::span<const ConnectionStep> PrescribedConnections(bool captureEnabled)
{
    if (captureEnabled) return kWithGrabber;
    return kWithoutGrabber;
}

std::span<const FilterStep> SystemFilters()
{
    return kSystem;
}

std::span<const StreamPinStep> SystemStreamPins()
{
    return kSystemPins;
}

std::span<const ConnectionStep> SystemConnections()
{
    return kSystemConnections;
}

}  // namespace satlyx::viewer
