/*
 * Launches one simulator process per StartSimulator call and sends it web and control requests
 * over loopback. Tests derive from SimulatorTest and call StartSimulator first, because the other
 * helpers dereference sim_, which is null until then.
 */
#pragma once
// Starts a simulator with synthetic media (fast to load, the same on every machine) for one test.

#include <gtest/gtest.h>

#include "tests/tools/mirado-sim/loopback_client.h"
#include "tools/mirado-sim/testing/simulator_process.h"

namespace satlyx::sim::testing {

inline SimulatorOptions SyntheticMedia(std::vector<std::string> extraArgs = {})
{
    SimulatorOptions options;
    options.mediaDir = "/nonexistent/mirado-sim-media";
    options.extraArgs = std::move(extraArgs);
    return options;
}

class SimulatorTest : public ::testing::Test {
   protected:
    void StartSimulator(SimulatorOptions options = SyntheticMedia())
    {
        // A second call replaces the earlier process object, so one test can run several
        // configurations in turn. References taken from Sim() before that are then dangling.
        sim_ = std::make_unique<SimulatorProcess>(std::move(options));
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
    }
    SimulatorProcess& Sim() { return *sim_; }
    std::string Web(const std::string& target)
    {
        return Exchange(sim_->Address(), sim_->WebPort(), WebRequest(target))
            .value_or("<no reply>");
    }
    std::string Control(const std::string& target)
    {
        return Exchange(sim_->Address(), sim_->WebPort(), ControlRequest(target, sim_->Address()))
            .value_or("<no reply>");
    }
    void SetFault(const std::string& assignment)
    {
        // For assignments that must be accepted; a test that expects a refusal calls
        // Sim().SetFault itself.
        ASSERT_TRUE(sim_->SetFault(assignment)) << assignment;
    }

    std::unique_ptr<SimulatorProcess> sim_;
};

}  // namespace satlyx::sim::testing
