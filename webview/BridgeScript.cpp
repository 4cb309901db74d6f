/*
 * Produces the script that gives pages window.external and the marker that tells its prompts from
 * a page's own. The function names come from ClientApp and are written into the script as an array
 * literal, so a name added there appears in pages without a change here.
 */
#include "webview/BridgeScript.h"

#include "webview/ClientApp.h"

const std::string& BridgeScript::marker() {
    static const std::string text = "\x01movaro-bridge\x01";
    return text;
}

// In the script, wire() sends NaN and infinities as {object: true}, because JSON.stringify would
// write them as null. An empty or missing answer, or a reply without its own "r", becomes
// undefined. The focus listeners run in the capture phase, ahead of handlers on the focused
// element; a focusout that names a next element is skipped, since that element's focusin reports.
std::string BridgeScript::source() {
    // Builds a quoted, comma-separated list: names A and B give "A","B". The names go in
    // unescaped, so they must not contain quotes or backslashes.
    std::string names;
    for (const std::string& name : ClientApp::bridgeFunctions())
        names += (names.empty() ? "\"" : ",\"") + name + "\"";
    // The page's own scripts run later and may replace prompt or JSON; the
    // originals are kept here.
    return R"JS((function () {
    "use strict";
    var marker = "\u0001movaro-bridge\u0001";
    var ask = window.prompt.bind(window);
    var stringify = JSON.stringify;
    var parse = JSON.parse;

    function wire(value) {
        if (value === null) return null;
        switch (typeof value) {
        case "string":
        case "boolean":
            return value;
        case "number":
            return isFinite(value) ? value : { object: true };
        case "undefined":
            return { undefined: true };
        }
        return { object: true };
    }

    function call(name, args) {
        var list = [];
        for (var i = 0; i < args.length; ++i)
            list.push(wire(args[i]));
        var answer = ask(marker + stringify({ f: name, a: list }), "");
        if (typeof answer !== "string" || answer === "")
            return undefined;
        var reply = parse(answer);
        return Object.prototype.hasOwnProperty.call(reply, "r") ? reply.r : undefined;
    }

    var external = {};
    [)JS" + names + R"JS(].forEach(function (name) {
        external[name] = function () { return call(name, arguments); };
    });
    window.external = external;

    var textTypes = ["", "text", "search", "url", "tel", "email", "password", "number",
                     "date", "datetime-local", "month", "time", "week"];
    function editable(node) {
        if (!node || node.nodeType !== 1) return false;
        if (node.isContentEditable) return true;
        var tag = node.tagName;
        if (tag === "TEXTAREA") return !node.readOnly && !node.disabled;
        if (tag === "INPUT")
            return textTypes.indexOf((node.getAttribute("type") || "").toLowerCase()) >= 0 &&
                   !node.readOnly && !node.disabled;
        return false;
    }
    function report(node) {
        ask(marker + stringify({ focus: editable(node) }), "");
    }
    document.addEventListener("focusin", function (event) { report(event.target); }, true);
    // Focus that moves on to another element is reported by its focusin.
    document.addEventListener("focusout", function (event) {
        if (!event.relatedTarget) report(null);
    }, true);
})();
)JS";
}
