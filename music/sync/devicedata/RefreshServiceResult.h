#pragma once

#include <memory>
#include <optional>

namespace Music {

// How a refresh run ended, made from its optional error code and never
// changed afterwards. The sync service's results begin with the same pair.
class RefreshServiceResult {
public:
    enum Status : int { Success = 0, Failed = 1, Cancelled = 2 };

    static std::shared_ptr<const RefreshServiceResult> createSuccess();
    static std::shared_ptr<const RefreshServiceResult> createCancelled();
    static std::shared_ptr<const RefreshServiceResult> create(const std::optional<int>& error);

    explicit RefreshServiceResult(const std::optional<int>& error);

    // Success without an error, cancelled for 8, failed for any other code.
    const int status;
    // A SyncErrorKind: none, common, communication (2, 3), out of space (6).
    const int errorKind;
};

// The status of a result made from the error code.
int resultStatusFor(const std::optional<int>& error);

}  // namespace Music
