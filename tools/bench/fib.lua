-- Peer of fib_bench: the same recursive fib, best of 5 runs.
-- Usage: lua5.4 fib.lua [n]   or   luajit -joff fib.lua [n]
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local n = tonumber(arg[1]) or 32
local best, value
for _ = 1, 5 do
  local start = os.clock()
  value = fib(n)
  local seconds = os.clock() - start
  if best == nil or seconds < best then best = seconds end
end
print(string.format("fib(%d) = %d: best of 5 %.3f s", n, value, best))
