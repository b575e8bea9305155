-- strings: char s[64], t[16]; long n, i; repeat (N) { strcpy(s, "item ");
--              ltoa(t, i); strcat(s, t); strcat(s, ", "); n += strlen(s); i += 1; }
-- N = 100000 (strings built a run): the same steps on Lua's strings, each
-- making a new string as each KPL step writes one.
local N = 100000
local function run()
    local n, i = 0, 0
    for _ = 1, N do
        local s = "item "
        local t = tostring(i)
        s = s .. t
        s = s .. ", "
        n = n + #s
        i = i + 1
    end
    return n
end
local expected = 0
for i = 0, N - 1 do expected = expected + 7 + #tostring(i) end
dofile((arg[0]:match("^(.*/)") or "") .. "harness.lua")("strings", run, expected)
