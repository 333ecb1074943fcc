// The oligos table of a design's result, on threads of its own.
#include "vorne/oligos.hpp"

#include <memory>

#include "design/result_store.hpp"
#include "oligos/oligo_windows.hpp"
#include "search/worker_pool.hpp"

namespace vorne {

OligoTableOutcome writeOligoTable(const Sequences& sequences, const DesignResult& result,
                                  const OligoTableSettings& settings,
                                  const std::function<bool(std::string_view)>& emit) {
    auto store = std::make_unique<ProfileStore>();
    fillStoreFromResult(sequences, result, *store);
    WorkerPool pool(settings.threads);
    OligoTableJob job;
    job.conditions = settings.conditions;
    job.windowsPerPrimer = settings.windowsPerPrimer;
    job.pool = &pool;
    job.stop = settings.stop;
    return writeOligoTable(*store, job, emit);
}

}  // namespace vorne
