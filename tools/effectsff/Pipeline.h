#pragma once
// `apply` as stages on their own threads: one reads and decodes, each video
// effect of the chain runs on its own, and the calling thread encodes. An
// unthreaded effect then holds back only its own stage, not decoding and
// encoding. Pictures go from stage to stage hand to hand and stay in order:
// each one waiting holds a buffer of the pool that made it, and pools keep
// every buffer they once gave, so a picture queued anywhere costs memory for
// the whole run. The reading thread decodes a picture only once the first
// effect is ready for it (the decoder's own threads work ahead all along).
//
// An effect whose frames are independent and whose stage keeps the one
// before it waiting gets more threads, each running a copy of the effect
// (VideoEffect::copies) on the next frame; their pictures are put back in
// order. So a heavy unthreaded filter takes as many cores as it holds up.
//
// Audio is light: the reading thread passes it straight to the encoding
// thread, which runs the audio chain itself.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "Input.h"
#include "Proc/Interfaces/IData.h"
#include "Queue.h"
#include "Tool.h"

namespace effectsff {

// A picture on its way to the encoder, with the input frame it comes from
// (for messages). An error takes the place of the pictures that would have
// followed: a failure is reported in stream order, as if nothing ran ahead.
struct Picture {
    boost::intrusive_ptr<Tramid::Proc::IDataVideo> data;
    int64_t frame = 0;
    int64_t timeUs = 0;
    std::exception_ptr error;
};

// What reaches the encoding thread: a picture from the chain, or audio
// (frames or packets) from the input.
using Delivery = std::variant<Picture, Event>;

// What a picture takes in a queue: its buffers' bytes (at least 1).
std::size_t PictureBytes(Picture const& picture);

class Pipeline {
public:
    // `chain` must outlive the pipeline. Each effect takes its pictures
    // from the stage before it hand to hand; `bytes` is what the pictures
    // and audio waiting for the encoder may take (a larger picture waits
    // alone).
    Pipeline(std::vector<VideoEffect>& chain, std::size_t bytes);
    ~Pipeline();

    Pipeline(Pipeline const&) = delete;
    Pipeline& operator=(Pipeline const&) = delete;

    // Runs `read` on the reading thread and every effect on its own.
    // Whatever `read` throws reaches the encoding thread after the pictures
    // it sent before.
    void Start(std::function<void(Pipeline&)> read);

    // For `read`. False once the run is being stopped: read no further.
    // AwaitDemand waits until the first effect is ready for a picture, so
    // that `read` takes none from the decoder earlier than needed.
    bool AwaitDemand();
    bool SendPicture(Picture picture);
    bool SendAudio(Event audio);

    // For the encoding thread: the next delivery, nothing once everything
    // was delivered (every effect drained) or the run was stopped.
    std::optional<Delivery> Next();

    // Stops every stage where it is (nothing is drained) and waits for them.
    void Stop();

    // Whatever comes before effect `stage` waits for it: a picture is ready
    // for it, or the reading thread awaits its demand.
    bool StageHoldsUp(std::size_t stage) const;

private:
    struct Stage;

    void RunReader(std::function<void(Pipeline&)> const& read);
    void StartWorker(std::size_t stage);
    void RunWorker(std::size_t stage, std::size_t instance);
    // Forwards what one frame gave once the frames before it have gone;
    // `frames` and `timeUs` are what a later drain's message names.
    bool Deliver(std::size_t stage, int64_t sequence, int64_t frames, int64_t timeUs,
                 std::vector<Picture>& pictures, bool& waited);
    void Drain(std::size_t stage);
    // Into stage `stage`'s queue; past the last effect, to the encoder.
    bool Forward(std::size_t stage, Picture picture, bool* waited = nullptr);
    void Finished(std::size_t stage);

    std::vector<VideoEffect>& chain_;
    std::vector<std::unique_ptr<Stage>> stages_;
    // Fed by the reading thread (audio) and the last stage (pictures).
    BoundedQueue<Delivery> toEncoder_;
    std::mutex threadsMutex_;  // workers start more workers
    std::vector<std::thread> threads_;
};

// Copies each effect with independent frames gets (VideoEffect::copies):
// none when effects keep to one thread (-threads 1), more with more cores.
int EffectCopies();

// An effect's failure on a frame: exit status 3.
struct FrameError {
    std::string message;
    int64_t frame;
    int64_t timeUs;
};

// Runs `call`; effect failures become a FrameError naming the frame. Bad
// input (UsageError) passes as it is.
void GuardFrame(int64_t frame, int64_t timeUs, std::function<void()> const& call);

}  // namespace effectsff
