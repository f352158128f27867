// What the measurement run asks of the job builder. The builder reads the
// run's task and layout data, so it lives above the run code and hands
// itself to the run through this interface.
#pragma once

namespace orv::wizmora {

// Titles under which the builders submit the jobs; the run names its
// current job the same way, so the printer lists each job under the name
// the run looks for when it cancels one.
inline constexpr const char* pJobTitlePrefix = "Lmx P Job ";
inline constexpr const char* sJobTitlePrefix = "Lmx S Job ";
inline constexpr const char* lJobTitle = "Lmx L Job";

class RunJobBuilder {
public:
    virtual ~RunJobBuilder() = default;
    // The chart print jobs "pjob<n>.prn"; true also when the user stopped.
    virtual bool createPJob() = 0;
    // The measurement jobs "sjob<n>.prn".
    virtual bool createSJob() = 0;
    // The label job "ljob.prn"; true only when built.
    virtual bool createLJob() = 0;
};

} // namespace orv::wizmora
