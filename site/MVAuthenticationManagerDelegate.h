#pragma once

// Told of every change of the program's credentials; it asks the manager for
// the new state itself. Called on the thread that made the change, with the
// manager's locks held (they are recursive, so it may call back in).
class MVAuthenticationManagerDelegate {
public:
    virtual ~MVAuthenticationManagerDelegate() = default;
    virtual void credentialsChanged() {}
};
