// The pipeline's copies of an effect with independent frames, driven by a
// stand-in effect that holds each frame until the reading side waits for the
// stage and everything before the frame was taken: the stage holds the chain
// up on every frame whatever the scheduling, so a copy must start, and its
// pictures must come out in their place.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "Pipeline.h"
#include "Proc/Data/DataVideoFF.h"

namespace {

using namespace effectsff;
using namespace Tramid;
using namespace Tramid::Proc;
using VideoRef = boost::intrusive_ptr<IDataVideo>;

constexpr int FRAMES = 40;
// The frames in a row the pipeline must see its stage holding the chain up
// before it starts a copy, and a frame past them.
constexpr int HELD_UP_FRAMES = 8;
constexpr int COPY_AWAITED_FROM = 2 * HELD_UP_FRAMES;

// What the reading side, the consumer and the instances have done so far.
struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    int sent = 0, taken = 0;
    bool readDone = false;
    int byFirst = 0, byCopies = 0;
    bool timedOut = false;
    Pipeline* pipeline = nullptr;

    template <class Ready>
    void Await(std::unique_lock<std::mutex>& lock, Ready ready) {
        // Once is enough to fail: the rest of the run goes on unheld. The
        // pipeline's state changes unannounced, so the wait looks again
        // now and then.
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!timedOut && !changed.wait_for(lock, std::chrono::milliseconds(1), ready))
            timedOut = std::chrono::steady_clock::now() > until;
    }
    void Note(int& counter, int value) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            counter = value;
        }
        changed.notify_all();
    }
};

class HoldingEffect : public RefCounted<IOneInputEffectVideo> {
public:
    HoldingEffect(Progress& progress, bool first) : progress_(progress), first_(first) {}
    Core::Property GetSettings() const override { return Core::Property("Holding"); }
    void SetSettings(Core::Property const&) override {}
    void Reset() override {}
    void UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>&) override {}

    void Process(VideoRef& frame) override {
        if (!frame)
            return;
        int const k = static_cast<int>(frame->GetTime());
        std::unique_lock<std::mutex> lock(progress_.mutex);
        if (first_) {
            // The reading side waits for the stage (or the input is over)
            // and the consumer took everything before this frame, so the
            // stage is what the chain waits for.
            progress_.Await(lock, [&] {
                return (progress_.pipeline->StageHoldsUp(0) || progress_.readDone) &&
                       progress_.taken >= k;
            });
            // Later frames wait for a copy to take one, which it can only
            // once the pipeline has started it.
            if (k >= COPY_AWAITED_FROM)
                progress_.Await(lock, [&] { return progress_.byCopies > 0; });
            ++progress_.byFirst;
        } else {
            ++progress_.byCopies;
        }
        lock.unlock();
        progress_.changed.notify_all();
    }

private:
    Progress& progress_;
    bool first_;
};

TEST(PipelineCopies, StartWhenTheStageHoldsTheChainUpAndKeepThePicturesInOrder) {
    Progress progress;
    std::vector<VideoEffect> chain(1);
    chain[0].request.displayName = "holding";
    chain[0].request.independentFrames = true;
    chain[0].effect = new HoldingEffect(progress, true);
    for (int i = 0; i < 3; ++i)
        chain[0].copies.push_back(new HoldingEffect(progress, false));

    // Room for four of the pictures below before the encoder.
    Picture sample;
    sample.data = DataVideoFF::Create(PixFmt::YUV420P, 2, 2, 1, 1);
    Pipeline pipeline(chain, 4 * PictureBytes(sample));
    progress.pipeline = &pipeline;
    pipeline.Start([&](Pipeline& p) {
        for (int k = 0; k < FRAMES; ++k) {
            // As `apply` reads: a picture only for an effect ready to take it.
            if (!p.AwaitDemand())
                return;
            VideoRef data = DataVideoFF::Create(PixFmt::YUV420P, 2, 2, 1, 1);
            data->SetTime(k);
            Picture picture;
            picture.data = data;
            picture.frame = k;
            picture.timeUs = k;
            if (!p.SendPicture(std::move(picture)))
                return;
            progress.Note(progress.sent, k + 1);
        }
        progress.Note(progress.sent, FRAMES);
        std::lock_guard<std::mutex> lock(progress.mutex);
        progress.readDone = true;
        progress.changed.notify_all();
    });
    std::vector<int64_t> times;
    while (std::optional<Delivery> delivery = pipeline.Next()) {
        auto const& picture = std::get<Picture>(*delivery);
        ASSERT_FALSE(picture.error);
        times.push_back(picture.data->GetTime());
        progress.Note(progress.taken, static_cast<int>(times.size()));
    }
    pipeline.Stop();

    EXPECT_FALSE(progress.timedOut) << "no copy started";
    EXPECT_GT(progress.byCopies, 0);
    // No copy before the stage was seen holding the chain up.
    EXPECT_GE(progress.byFirst, HELD_UP_FRAMES);
    EXPECT_EQ(progress.byFirst + progress.byCopies, FRAMES);
    ASSERT_EQ(times.size(), std::size_t(FRAMES));
    for (int k = 0; k < FRAMES; ++k)
        EXPECT_EQ(times[k], k) << "picture " << k;
}

}  // namespace
