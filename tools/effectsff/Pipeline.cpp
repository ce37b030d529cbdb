#include "Pipeline.h"

#include "Chain.h"
#include "Core/Interfaces/Exception.h"
#include "Proc/Threads/EffectThreads.h"

#include <algorithm>
#include <condition_variable>

#include <glog/logging.h>

namespace effectsff {

using Tramid::Proc::IDataVideo;
using VideoRef = boost::intrusive_ptr<IDataVideo>;

void GuardFrame(int64_t frame, int64_t timeUs, std::function<void()> const& call) {
    TakeLastFFmpegError();
    try {
        call();
    } catch (UsageError const&) {
        throw;
    } catch (std::exception const& e) {
        std::string message = Tramid::DescriptionOf(e);
        std::string const detail = TakeLastFFmpegError();
        if (!detail.empty())
            message += " (" + detail + ")";
        throw FrameError{message, frame, timeUs};
    }
}

namespace {

// Frames in a row a stage must hold the chain up before it gets a copy.
constexpr int HELD_UP_FRAMES = 8;

std::size_t FrameBytes(AVFrame const* frame) {
    std::size_t bytes = 0;
    if (frame)
        for (AVBufferRef const* b : frame->buf)
            if (b)
                bytes += b->size;
    return bytes;
}

}  // namespace

std::size_t PictureBytes(Picture const& picture) {
    return std::max<std::size_t>(1, picture.data ? FrameBytes(picture.data->GetAVFrame()) : 0);
}

namespace {

std::size_t DeliveryBytes(Delivery const& delivery) {
    if (auto const* picture = std::get_if<Picture>(&delivery))
        return PictureBytes(*picture);
    auto const& event = std::get<Event>(delivery);
    return std::max<std::size_t>(
        1, FrameBytes(event.frame.get()) + (event.packet ? std::size_t(event.packet->size) : 0));
}

}  // namespace

struct Pipeline::Stage {
    // Handed over: a picture waits only in its producer's hands, which are
    // not free to start the next one meanwhile.
    Stage() : input(0, 1, &PictureBytes) {}

    BoundedQueue<Picture> input;
    // [0] the chain's effect, then its copies.
    std::vector<Tramid::Proc::IOneInputEffectVideo*> instances;
    bool holdsPictures = false;
    // Popping and numbering together keep the frames' order.
    std::mutex takeMutex;
    int64_t taken = 0;

    std::mutex mutex;  // guards what follows
    std::condition_variable turn;
    int64_t given = 0;  // frames whose pictures went on
    std::size_t started = 0, running = 0;
    int heldUpStreak = 0;           // frames in a row with the stage before waiting
    bool stopped = false;           // failed, or downstream stopped
    int64_t frame = 0, timeUs = 0;  // a drain's message names these
};

int EffectCopies() {
    int const threads = Tramid::Proc::EffectThreadLimit();
    // A copy's worth of cores each, so that copies do not starve the
    // decoder, the encoder and threaded effects.
    return std::clamp(threads / 4, 0, 3);
}

// The encoder's queue has two producers: the reading thread (audio) and the
// last effect's stage (pictures; the reading thread when there is none).
Pipeline::Pipeline(std::vector<VideoEffect>& chain, std::size_t bytes)
    : chain_(chain), toEncoder_(bytes, 2, &DeliveryBytes) {
    for (auto& v : chain_) {
        auto stage = std::make_unique<Stage>();
        stage->instances.push_back(v.effect.get());
        if (v.request.independentFrames) {
            for (auto& copy : v.copies)
                stage->instances.push_back(copy.get());
        }
        stage->holdsPictures = v.request.holdsPictures;
        stages_.push_back(std::move(stage));
    }
}

Pipeline::~Pipeline() {
    Stop();
}

void Pipeline::Start(std::function<void(Pipeline&)> read) {
    for (std::size_t i = 0; i < stages_.size(); ++i)
        StartWorker(i);
    std::lock_guard<std::mutex> lock(threadsMutex_);
    threads_.emplace_back([this, read = std::move(read)] { RunReader(read); });
}

bool Pipeline::AwaitDemand() {
    return stages_.empty() || stages_[0]->input.AwaitConsumer();
}

bool Pipeline::SendPicture(Picture picture) {
    return Forward(0, std::move(picture));
}

bool Pipeline::SendAudio(Event audio) {
    return toEncoder_.Push(Delivery(std::move(audio)));
}

std::optional<Delivery> Pipeline::Next() {
    return toEncoder_.Pop();
}

void Pipeline::Stop() {
    for (auto& stage : stages_)
        stage->input.Cancel();
    toEncoder_.Cancel();
    // A worker may still be starting another as this runs.
    for (;;) {
        std::vector<std::thread> joining;
        {
            std::lock_guard<std::mutex> lock(threadsMutex_);
            joining.swap(threads_);
        }
        if (joining.empty())
            break;
        for (auto& thread : joining)
            thread.join();
    }
}

bool Pipeline::StageHoldsUp(std::size_t stage) const {
    return stages_[stage]->input.Full();
}

bool Pipeline::Forward(std::size_t stage, Picture picture, bool* waited) {
    if (stage < stages_.size())
        return stages_[stage]->input.Push(std::move(picture), waited);
    return toEncoder_.Push(Delivery(std::move(picture)), waited);
}

void Pipeline::Finished(std::size_t stage) {
    if (stage < stages_.size()) {
        stages_[stage]->input.Done();
    } else {
        toEncoder_.Done();
    }
}

void Pipeline::RunReader(std::function<void(Pipeline&)> const& read) {
    try {
        read(*this);
    } catch (...) {
        Picture failed;
        failed.error = std::current_exception();
        Forward(0, std::move(failed));
    }
    Finished(0);
    toEncoder_.Done();
}

void Pipeline::StartWorker(std::size_t stage) {
    Stage& s = *stages_[stage];
    std::size_t instance;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        instance = s.started++;
        ++s.running;
    }
    std::lock_guard<std::mutex> lock(threadsMutex_);
    threads_.emplace_back([this, stage, instance] { RunWorker(stage, instance); });
}

namespace {

// What one call of an effect gives, tagged with the frame it comes from; a
// failure follows the pictures given before it.
std::vector<Picture> RunStep(Tramid::Proc::IOneInputEffectVideo& effect, bool holdsPictures,
                             VideoRef object, int64_t frame, int64_t timeUs) {
    std::vector<Picture> pictures;
    auto tagged = [&] {
        Picture picture;
        picture.frame = frame;
        picture.timeUs = timeUs;
        return picture;
    };
    try {
        GuardFrame(frame, timeUs, [&] {
            RunChainStep(effect, holdsPictures, std::move(object), [&](VideoRef& out) {
                pictures.push_back(tagged());
                pictures.back().data = out;
            });
        });
    } catch (...) {
        pictures.push_back(tagged());
        pictures.back().error = std::current_exception();
    }
    return pictures;
}

}  // namespace

void Pipeline::RunWorker(std::size_t stage, std::size_t instance) {
    Stage& s = *stages_[stage];
    auto& effect = *s.instances[instance];
    for (;;) {
        bool const heldUp = StageHoldsUp(stage);
        std::optional<Picture> picture;
        int64_t sequence = 0;
        {
            std::lock_guard<std::mutex> lock(s.takeMutex);
            picture = s.input.Pop();
            if (!picture)
                break;
            sequence = s.taken++;
        }
        int64_t const frame = picture->frame, timeUs = picture->timeUs;
        std::vector<Picture> pictures;
        if (picture->error) {
            pictures.push_back(std::move(*picture));
        } else {
            pictures = RunStep(effect, s.holdsPictures, std::move(picture->data), frame, timeUs);
        }
        bool waited = false;
        if (!Deliver(stage, sequence, frame + 1, timeUs, pictures, waited))
            break;
        // Held up by this stage, not by the ones after it: one more copy.
        bool grow = false;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.heldUpStreak = heldUp && !waited ? s.heldUpStreak + 1 : 0;
            if (s.heldUpStreak >= HELD_UP_FRAMES && s.started < s.instances.size()) {
                s.heldUpStreak = 0;
                grow = true;
            }
        }
        if (grow) {
            VLOG(1) << chain_[stage].request.displayName << " holds the chain up: one more copy";
            StartWorker(stage);
        }
    }
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        last = --s.running == 0;
    }
    // The last worker out drains every copy that ran, in order.
    if (last) {
        Drain(stage);
        Finished(stage + 1);
    }
}

bool Pipeline::Deliver(std::size_t stage, int64_t sequence, int64_t frames, int64_t timeUs,
                       std::vector<Picture>& pictures, bool& waited) {
    Stage& s = *stages_[stage];
    std::unique_lock<std::mutex> lock(s.mutex);
    s.turn.wait(lock, [&] { return s.given == sequence; });
    s.frame = frames;
    s.timeUs = timeUs;
    for (auto& picture : pictures) {
        if (s.stopped)
            break;
        bool const failed = picture.error != nullptr;
        bool waitedHere = false;
        if (!Forward(stage + 1, std::move(picture), &waitedHere) || failed)
            s.stopped = true;
        waited = waited || waitedHere;
    }
    ++s.given;
    s.turn.notify_all();
    bool const onward = !s.stopped;
    lock.unlock();
    // Nothing upstream is needed any more.
    if (!onward)
        s.input.Cancel();
    return onward;
}

void Pipeline::Drain(std::size_t stage) {
    Stage& s = *stages_[stage];
    if (s.stopped || s.input.Cancelled())
        return;
    for (std::size_t i = 0; i < s.started; ++i) {
        std::vector<Picture> pictures =
            RunStep(*s.instances[i], s.holdsPictures, VideoRef(), s.frame, s.timeUs);
        bool waited = false;
        if (!Deliver(stage, s.taken++, s.frame, s.timeUs, pictures, waited))
            return;
    }
}

}  // namespace effectsff
