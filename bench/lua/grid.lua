-- grid: long a[1024], i, j; repeat (R) { i = 0; repeat (32) { j = 0; repeat (32) {
--           a[i * 32 + j] += f(i, j); j += 1; } i += 1; } }
-- with f(x, y) = x * 2 + y, a procedure of two arguments (in KPL one of the
-- world's procedure library), R = 100 (102,400 element updates a run). The
-- array starts zeroed at every run; Lua indexes from 1, so a[k] is t[k + 1].
local ROUNDS = 100
local function f(x, y) return x * 2 + y end
local function run()
    local a = {}
    for k = 1, 1024 do a[k] = 0 end
    for _ = 1, ROUNDS do
        local i = 0
        for _ = 1, 32 do
            local j = 0
            for _ = 1, 32 do
                a[i * 32 + j + 1] = a[i * 32 + j + 1] + f(i, j)
                j = j + 1
            end
            i = i + 1
        end
    end
    return a[1024]  -- ROUNDS * (31 * 2 + 31)
end
dofile((arg[0]:match("^(.*/)") or "") .. "harness.lua")("grid", run, 100 * 93)
