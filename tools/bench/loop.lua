-- Peer of loop_bench: the same loop over an array, best of 5 runs.
-- Usage: lua5.4 loop.lua [n]   or   luajit -joff loop.lua [n]
local function work(values, record, n)
  local sum, count, text = 0, 0, ""
  for i = 1, n do
    local v = values[i]
    if v > 50 then
      count = count + 1
    else
      sum = sum + v * 2
    end
    if v == 7 then text = text .. "x" end
    record.total = record.total + v
  end
  record.count = count
  record.text = text
  return sum
end

local n = tonumber(arg[1]) or 2000000
local values = {}
for i = 1, n do values[i] = ((i - 1) * 7) % 100 end
local best, sum, record
for _ = 1, 5 do
  record = { total = 0 }
  local start = os.clock()
  sum = work(values, record, n)
  local seconds = os.clock() - start
  if best == nil or seconds < best then best = seconds end
end
print(string.format("loop(%d) = %d %d %d %d: best of 5 %.3f s", n, sum, record.count, #record.text,
  record.total, best))
