/*
 * Builds the playlist view on a shared queue and hands the newest one to the delegate. A load
 * copies its inputs on the caller's thread and queues an operation with the previous view; when
 * that ends, its completion stores the new view and calls the delegate. The mutex guards the
 * current operation and the result.
 */
#include "music/context/MVAllPlaylistsLoader.h"

#include "music/context/MVAllPlaylistsLoaderInputs.h"
#include "toolkit/OperationQueue.h"

std::shared_ptr<MVAllPlaylistsLoader> MVAllPlaylistsLoader::create(MVMusicContext* context) {
    return create([context] { return MVAllPlaylistsLoaderInputs::read(context); });
}

std::shared_ptr<MVAllPlaylistsLoader> MVAllPlaylistsLoader::create(InputSource inputSource) {
    return std::shared_ptr<MVAllPlaylistsLoader>(new MVAllPlaylistsLoader(std::move(inputSource)));
}

MVAllPlaylistsLoader::MVAllPlaylistsLoader(InputSource inputSource) : inputSource_(std::move(inputSource)) {
    queue();
}

MVAllPlaylistsLoader::~MVAllPlaylistsLoader() = default;

OperationQueue& MVAllPlaylistsLoader::queue() {
    // Made and started with the first loader, and kept until the program ends.
    static OperationQueue* const instance = [] {
        static OperationQueue shared;
        shared.start();
        return &shared;
    }();
    return *instance;
}

void MVAllPlaylistsLoader::load() {
    const auto operation = MVAllPlaylistsLoaderOperation::create(
        inputSource_ ? inputSource_() : MVAllPlaylistsLoaderOperation::Inputs(), result());
    // The operation may outlive the loader (a window closed mid-load).
    const std::weak_ptr<MVAllPlaylistsLoader> weakSelf = weak_from_this();
    operation->setCompletion([weakSelf](const std::shared_ptr<Operation>& finished) {
        if (const auto self = weakSelf.lock())
            self->operationFinished(finished);
    });
    {
        // Set before the operation is queued: a quick worker could otherwise finish first, be
        // taken for an outdated load and leave the loader loading for good.
        std::lock_guard<std::mutex> lock(mutex_);
        currentOperation_ = operation;
    }
    queue().addOperation(operation);
}

std::shared_ptr<const MVAllPlaylistsInfo> MVAllPlaylistsLoader::result() {
    std::lock_guard<std::mutex> lock(mutex_);
    return result_;
}

bool MVAllPlaylistsLoader::isLoading() {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentOperation_ != nullptr;
}

void MVAllPlaylistsLoader::setDelegate(MVAllPlaylistsLoaderDelegate* delegate) {
    delegate_.set(delegate);
}

void MVAllPlaylistsLoader::operationFinished(const std::shared_ptr<Operation>& operation) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With loads A and B started in turn, B is current, so A's view is dropped whichever ends
        // first.
        if (operation != currentOperation_)
            return;
        result_ = currentOperation_->result();
        currentOperation_.reset();
    }
    // Called with the mutex released, since a delegate that asks for the result locks it again.
    delegate_.call([this](MVAllPlaylistsLoaderDelegate* delegate) { delegate->loaderFinished(shared_from_this()); });
}
