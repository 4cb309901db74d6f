// The least of the client web application's library, for the program's own
// pages. The program hands the service's answers and the music sign-in's
// state to that library whatever page the window shows; the program's pages
// wait for none of them, so this one is never initialised and takes every
// text without acting on it.
var DaemonAPI = DaemonAPI || (function () {
    var instance = {
        isInitialized: function () { return false; },
        communicator: {
            onDaemonEvent: function () {},
            onMusicStatusChanged: function () {}
        }
    };
    return { getInstance: function () { return instance; } };
})();
