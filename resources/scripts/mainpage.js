// The local main menu. The program calls these functions to show the state
// of the sync service and of the user's devices.
function setNotificationVisible(visible) {
    var bar = document.getElementById("notification");
    if (bar)
        bar.style.display = visible ? "block" : "none";
}

function setNotificationText(text) {
    var span = document.getElementById("notification-text");
    if (span)
        span.textContent = text;
}

function setOptionsLinkVisible(visible) {
    var link = document.getElementById("options-link");
    if (link)
        link.style.display = visible ? "inline-block" : "none";
}
