#pragma once
// Generated objects made ahead of the build on worker threads: each job runs its generator and
// parses the text it returns. A job whose generator throws, or whose text does not parse, is left
// without a document; the build then runs it again where it stands, so its error is told there.
#include "eng/core/Json.h"
#include "eng/core/SceneLoader.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

struct GeneratedJob {
    const SceneLoader::Generator* generator = nullptr;
    JsonView params;
    std::string where; // the name the parsed text goes by
    std::shared_ptr<JsonDocument> doc; // filled when the job succeeded
};

// Runs the jobs on up to four threads (on this one when there are fewer than two jobs).
void runGeneratedJobs(std::vector<GeneratedJob>& jobs);

} // namespace eng
