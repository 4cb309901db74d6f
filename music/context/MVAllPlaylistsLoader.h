#pragma once

#include "music/context/MVAllPlaylistsLoaderOperation.h"
#include "music/library/DelegateSlot.h"

#include <functional>
#include <memory>
#include <mutex>

class MVAllPlaylistsLoader;
class OperationQueue;

class MVAllPlaylistsLoaderDelegate {
public:
    virtual ~MVAllPlaylistsLoaderDelegate() = default;

    // Called on the loader queue's worker; the view is the loader's result.
    virtual void loaderFinished(const std::shared_ptr<MVAllPlaylistsLoader>& loader) = 0;
};

// Builds the music window's merged playlist view in the background. Every
// load starts a fresh operation on one queue of six workers that all loaders
// share; only the latest load reports, on the worker that ran it.
class MVAllPlaylistsLoader : public std::enable_shared_from_this<MVAllPlaylistsLoader> {
public:
    // Copies the inputs of a new load, on the caller's thread.
    using InputSource = std::function<MVAllPlaylistsLoaderOperation::Inputs()>;

    // Loads from the context's managers; without a context every load gives
    // an empty view.
    static std::shared_ptr<MVAllPlaylistsLoader> create(MVMusicContext* context);
    static std::shared_ptr<MVAllPlaylistsLoader> create(InputSource inputSource);
    // A running operation is not cancelled: it finishes unobserved.
    ~MVAllPlaylistsLoader();

    MVAllPlaylistsLoader(const MVAllPlaylistsLoader&) = delete;
    MVAllPlaylistsLoader& operator=(const MVAllPlaylistsLoader&) = delete;

    void load();
    // The last reported view; empty until the first load finishes.
    std::shared_ptr<const MVAllPlaylistsInfo> result();
    bool isLoading();

    // Clearing the delegate waits for a call to it that is under way, so a
    // delegate that clears itself before it goes away is never called after.
    void setDelegate(MVAllPlaylistsLoaderDelegate* delegate);

private:
    explicit MVAllPlaylistsLoader(InputSource inputSource);

    void operationFinished(const std::shared_ptr<Operation>& operation);
    static OperationQueue& queue();

    const InputSource inputSource_;
    std::shared_ptr<const MVAllPlaylistsInfo> result_;
    std::shared_ptr<MVAllPlaylistsLoaderOperation> currentOperation_;
    std::mutex mutex_;
    Music::DelegateSlot<MVAllPlaylistsLoaderDelegate> delegate_;
};
