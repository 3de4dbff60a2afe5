/*
 * Passes output bytes and marks on to the SampleQueue unchanged, in call order.
 */
#include "capture/pipeline/pipeline_output.h"

#include "capture/queue/sample_queue.h"

namespace satlyx::capture {

void SampleQueueOutput::Write(const uint8_t* data, size_t n)
{
    queue_->Write(data, n);
}

void SampleQueueOutput::SetMark()
{
    queue_->SetMark();
}

}  // namespace satlyx::capture
