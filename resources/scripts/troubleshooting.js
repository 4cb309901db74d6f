// The troubleshooting page. The program fills in the versions once the page
// has loaded.
function setDongleVersionString(text) {
    var cell = document.getElementById("dongle-version");
    if (cell)
        cell.textContent = text;
}

function setAppVersionString(text) {
    var cell = document.getElementById("app-version");
    if (cell)
        cell.textContent = text;
}
