/*
 * Decides, from remembered device addresses and one timer, whether a loss belongs to the outage
 * last told.
 */
#include "LossReports.h"

#include "SoundTiming.h"

#include <algorithm>

namespace grisp {

bool LossReports::lost(const QObject* device, std::initializer_list<const QObject*> stillOpen)
{
    const auto covered = std::find(covered_.begin(), covered_.end(), device);
    const bool sameOutage = covered != covered_.end() && told_.isValid()
        && told_.elapsed() <= platform::SoundTiming::OutageMilliseconds;
    // Each covered device is excused once, so its next loss is told even within the window.
    if (covered != covered_.end()) covered_.erase(covered);
    if (sameOutage) return false;
    covered_.clear();
    for (const QObject* other : stillOpen)
        if (other && other != device) covered_.push_back(other);
    // Silent losses return earlier, so they never lengthen the window.
    told_.start();
    return true;
}

void LossReports::closed(const QObject* device)
{
    covered_.erase(std::remove(covered_.begin(), covered_.end(), device), covered_.end());
}

} // namespace grisp
