-- calls: long s, i; repeat (N) { s = add3(mix(s, i), i, 3); i += 1; }
-- with mix(x, y) = (x + y) % 1000 and add3(x, y, z) = x + y * z, procedures
-- of two and three arguments (in KPL the world's procedure library),
-- N = 100000 (200,000 calls a run). Integers only; every value stays
-- positive and far below 2^31, so % means the same in both languages.
local N = 100000
local function mix(x, y) return (x + y) % 1000 end
local function add3(x, y, z) return x + y * z end
local function run()
    local s, i = 0, 0
    for _ = 1, N do
        s = add3(mix(s, i), i, 3)
        i = i + 1
    end
    return s
end
local expected = 0
for i = 0, N - 1 do expected = (expected + i) % 1000 + i * 3 end
dofile((arg[0]:match("^(.*/)") or "") .. "harness.lua")("calls", run, expected)
