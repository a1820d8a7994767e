#pragma once
// Generated objects ({"generate": ...} in a scene): the registered generators, the parsed text
// each made (once per generator and parameters, kept across loads), what a generator told ahead
// of a lazy object, and the objects made ahead of the build on worker threads. Private to the
// scene loader.
#include "eng/core/Json.h"
#include "eng/core/SceneLoader.h"
#include "engine/core/SceneCount.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng::generated {

struct RegisteredGenerator {
    SceneLoader::Generator make;
    bool anyThread = false;
    SceneLoader::Shaper shape;
};
std::map<std::string, RegisteredGenerator>& generators();

// The parsed text of the generated object `j` (key: its file and text), made once.
std::shared_ptr<JsonDocument> generatedDoc(const RegisteredGenerator& g, const std::string& name, const JsonView& j,
                                           const std::string& key);

// What a generator told ahead of its object; head is null when it could not tell.
struct ShapedGenerated {
    std::shared_ptr<JsonDocument> head;
    scenecount::Count count;
};
const ShapedGenerated& shapeOf(const RegisteredGenerator& g, const std::string& name, const JsonView& j,
                               const std::string& key);

// Makes ahead, side by side, what the generators of the scene file's objects tell ahead, then
// the text of the others, for the generators that may run on any thread.
void makeGeneratedAhead(const JsonView& objects);

// Drops the parsed texts and what was told ahead.
void clearGenerated();

// A job made ahead: runs its generator and parses the text it returns. A job whose generator
// throws, or whose text does not parse, is left without a document; the build then runs it again
// where it stands, so its error is told there.
struct GeneratedJob {
    const SceneLoader::Generator* generator = nullptr;
    JsonView params;
    std::string where; // the name the parsed text goes by
    std::shared_ptr<JsonDocument> doc; // filled when the job succeeded
};

// Runs the jobs on up to four threads (on this one when there are fewer than two jobs).
void runGeneratedJobs(std::vector<GeneratedJob>& jobs);

} // namespace eng::generated
