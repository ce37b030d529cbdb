#pragma once

#include <boost/thread/recursive_mutex.hpp>

#include "Proc/Interfaces/IDeinterlace.h"
#include "Proc/Interfaces/IEffectFactory.h"

namespace Tramid::Proc {

// Two progressive pictures per interlaced frame, one per field time, at twice
// the frame rate. The second picture of a frame is woven from its second
// field and the next frame's first field, so it waits for that frame; a null
// frame asks for a picture already due. Every call returns at most one.
class DeinterlaceFFDoubleFPS : public virtual IDeinterlace, public RefCountedBase {
public:
    using IEffect::SetSettings;

    explicit DeinterlaceFFDoubleFPS(boost::intrusive_ptr<IEffectFactory const> const& factory);

    static boost::intrusive_ptr<IDeinterlace> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

    Core::Property GetSettings() const override;
    void SetSettings(Core::Property const& tree) override;
    void Reset() override;
    void Process(boost::intrusive_ptr<IDataVideo>& frame) override;
    void UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) override;

protected:
    ~DeinterlaceFFDoubleFPS() override = default;

private:
    void Weave(boost::intrusive_ptr<IDataVideo>& frame);
    void FirstHalf(boost::intrusive_ptr<IDataVideo>& frame);
    void SecondHalfAlone(boost::intrusive_ptr<IDataVideo>& frame);

    // Reset may come from another thread than the frames: the pending and
    // current halves are replaced under this.
    mutable boost::recursive_mutex mutex;
    bool topFieldFirst = true;
    // The previous frame's second half, stamped with its time.
    boost::intrusive_ptr<IDataVideo> pendingFrame;
    // The latest converted frame whose own picture is not out yet.
    boost::intrusive_ptr<IDataVideo> currentFrame;
    // Kept while size and format stay.
    boost::intrusive_ptr<IDataVideo> weaveFrame;
    boost::intrusive_ptr<IOneInputEffectVideo> converter;
};

}  // namespace Tramid::Proc
