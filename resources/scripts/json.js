// JSON for the local pages: the engine's own when it has one, otherwise a
// small reader and writer of the same format.
(function (global) {
    if (typeof global.JSON === "object" && typeof global.JSON.parse === "function")
        return;

    var escapes = { "\"": "\\\"", "\\": "\\\\", "\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r", "\t": "\\t" };

    function quote(text) {
        return "\"" + text.replace(/[\\"\u0000-\u001f]/g, function (c) {
            return escapes[c] || "\\u" + ("0000" + c.charCodeAt(0).toString(16)).slice(-4);
        }) + "\"";
    }

    function stringify(value) {
        if (value === null) return "null";
        switch (typeof value) {
        case "string": return quote(value);
        case "number": return isFinite(value) ? String(value) : "null";
        case "boolean": return String(value);
        case "object":
            var parts = [];
            if (Object.prototype.toString.call(value) === "[object Array]") {
                for (var i = 0; i < value.length; ++i)
                    parts.push(value[i] === undefined ? "null" : stringify(value[i]));
                return "[" + parts.join(",") + "]";
            }
            for (var key in value) {
                if (Object.prototype.hasOwnProperty.call(value, key) && value[key] !== undefined)
                    parts.push(quote(key) + ":" + stringify(value[key]));
            }
            return "{" + parts.join(",") + "}";
        }
        return undefined;
    }

    // Only text of JSON's own grammar is evaluated.
    function parse(text) {
        var checked = String(text)
            .replace(/\\(?:["\\\/bfnrt]|u[0-9a-fA-F]{4})/g, "@")
            .replace(/"[^"\\\n\r]*"|true|false|null|-?\d+(?:\.\d*)?(?:[eE][+\-]?\d+)?/g, "]")
            .replace(/(?:^|:|,)(?:\s*\[)+/g, "");
        if (!/^[\],:{}\s]*$/.test(checked))
            throw new SyntaxError("JSON.parse");
        return (new Function("return (" + text + ");"))();
    }

    global.JSON = { stringify: stringify, parse: parse };
})(this);
