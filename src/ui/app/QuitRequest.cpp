/*
 * Holds one process-wide flag that nothing here clears.
 */
#include "QuitRequest.h"

#include <atomic>

namespace zelmo
{
    namespace
    {
        std::atomic<bool> noted { false };
        // A lock could deadlock if the signal interrupted its holder.
        static_assert (std::atomic<bool>::is_always_lock_free, "set from a signal handler");
    }

    void QuitRequest::note() noexcept    { noted = true; }
    bool QuitRequest::isNoted() noexcept { return noted; }
}
