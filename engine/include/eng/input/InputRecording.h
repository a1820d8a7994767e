#pragma once
// Recorded input: every platform event a run applied, with the frame it was applied in, and the
// frame times, so that replaying the file reproduces the run exactly (same seed, same content).
//
// The file is plain text, one item a line; '#' starts a comment line:
//   rallyshot-input 1          header and format version (first line)
//   seed 7                     the engine seed of the run (optional)
//   screen 540 960             screen size in pixels when recording began
//   player autoplay            who made the input when it was not a person (autoplay, monkey;
//                              optional): the replay needs the same player in the run
//   time 1 0.016666668         frame time in seconds from frame 1 on (a line whenever it changes)
//   12 keydown Escape          an event: frame, then the event (a key name is the rest of the line)
//   12 mousedown 1 120.5 300   button, x, y in pixels
//   13 mousemove 121 301
//   14 fingerdown 3 0.25 0.5   finger id, normalised x, y (also fingermove, fingerup)
//   20 resize 1080 1920
//   30 focuslost               also focusgained, minimised, restored, quit
//   31 padadded 0              a gamepad plugged in, with its id (also padremoved)
//   32 padbuttondown 0 a       pad id, button name (also padbuttonup)
//   33 padaxis 0 leftx -0.5    pad id, axis name, value from -1 to 1
//   end 400                    frames recorded (absent when the run did not stop cleanly or the
//                              file could not be written to the end; such a file is refused)
// Frames count from 1, the first frame after recording began. Numbers are written so that they
// read back bit for bit.
#include "eng/platform/PlatformEvent.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace eng {

struct InputRecording {
    static constexpr int kVersion = 1;

    struct Event {
        uint64_t frame = 0;
        PlatformEvent event;
        bool operator==(const Event&) const = default;
    };
    struct FrameTime {
        uint64_t frame = 0; // applies from this frame on
        float seconds = 0;
        bool operator==(const FrameTime&) const = default;
    };

    bool hasSeed = false;
    uint64_t seed = 0;
    int32_t screenWidth = 0, screenHeight = 0;
    std::string player; // empty: a person
    std::vector<FrameTime> frameTimes;
    std::vector<Event> events; // in order of frame, then of application
    uint64_t length = 0; // frames recorded

    // Reads a file; a broken file throws LoadError naming the file, the line and what was expected.
    static InputRecording load(const std::string& path);
    static InputRecording parse(const std::string& text, const std::string& fileName);
    std::string toText() const;
    // The last frame the recording covers.
    uint64_t lastFrame() const;
};

// One line for an event ("mousedown 1 120.5 300"), and back; parseEventLine returns an empty string
// on success, else what was expected.
std::string formatEvent(const PlatformEvent& e);
std::string parseEvent(std::string_view text, PlatformEvent& out);

// Writes a recording as the run goes, a frame at a time, so that a run that crashes still leaves
// what it did up to the crash.
class InputRecorder {
public:
    // Throws std::runtime_error when the file cannot be written (or is one that keeps the saved
    // progress).
    InputRecorder(const std::string& path, bool hasSeed, uint64_t seed, int32_t screenWidth, int32_t screenHeight,
                  const std::string& player = {});
    ~InputRecorder(); // finishes
    void frame(uint64_t frame, float frameTime, const std::vector<PlatformEvent>& events);
    // Writes the end line and closes the file; returns what could not be written (empty when the
    // whole run is in the file). After a failed write no end line is written, so the cut file
    // is refused by a replay instead of passing for the whole run.
    std::string finish();
    // The first write that failed, or empty.
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    void check();
    std::string path_;
    std::ofstream out_;
    std::string error_;
    bool finished_ = false;
    uint64_t frames_ = 0;
    bool timeWritten_ = false;
    float lastTime_ = 0;
    std::string line_;
};

// Hands a recording's events back frame by frame.
class InputReplayer {
public:
    explicit InputReplayer(InputRecording recording) : rec_(std::move(recording)) {}
    const InputRecording& recording() const { return rec_; }
    // Appends the events of the frame (counted from 1) to out.
    void take(uint64_t frame, std::vector<PlatformEvent>& out);
    // The frame time the recording had in the frame; negative when it has none.
    float frameTime(uint64_t frame);
    bool finishedAfter(uint64_t frame) const { return frame >= rec_.lastFrame(); }

private:
    InputRecording rec_;
    size_t next_ = 0;
    size_t nextTime_ = 0;
    float time_ = -1;
};

} // namespace eng
