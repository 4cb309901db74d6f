#pragma once

#include <functional>

// A command attached to a row of a list: a user takes handler() and, when it
// holds a callable, calls it with context().
class MVAction {
public:
    using Handler = std::function<void(void*)>;

    MVAction(void* context, const Handler& handler);
    virtual ~MVAction();

    MVAction(const MVAction&) = delete;
    MVAction& operator=(const MVAction&) = delete;

    virtual void* context() const;
    virtual Handler handler() const;

private:
    void* context_;
    Handler handler_;
};
