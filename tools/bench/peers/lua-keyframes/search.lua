-- Peer side of keyframe_search_bench: the same keyframes in a Lua table and
-- the same two questions answered by binary search, on the same positions
-- with the same checksum, so that the two programs can be compared for
-- equal answers and for time per query.
--
-- Keyframes at frames 0, 10, 20, ... of length 1, not stretched, each
-- holding one key data table; the sequence length is 10 x count. Indices
-- in the results count from 0 and -1 means none, as in the runner.
-- - at: the keyframe holding x (frame <= x < frame + length), found as the
--   last keyframe whose frame <= x; at x == length the last keyframe also
--   counts when it ends exactly there.
-- - range: the keyframes whose span [frame, frame + length] meets the
--   interval the head travelled; forward, the interval's low end is
--   inclusive and its high end only when it is the sequence's end (ends
--   inclusive set); play once is one interval, a forward loop step that
--   wrapped is split at the end into two.
--
-- Usage: lua5.4 search.lua   (prints the table, then the build time)

local KEY_COUNTS = {10, 1000, 100000}
local BUILD_COUNT = 100000
local KEY_SPACING = 10
local KEY_LENGTH = 1

local QUERIES_PER_PASS = 65536
local MIN_SECONDS = 0.3

local SEED = 20261215
local LCG_MULTIPLIER = 1664525
local LCG_INCREMENT = 1013904223
local LCG_MASK = 0xFFFFFFFF
local LCG_DROP_BITS = 8
local QUARTERS_PER_FRAME = 4
local WRAP_SPAN_FRAMES = 20

local STEP_FRAMES = 1.0
local LOOP_PLAY_ONCE, LOOP_LOOP = 0, 1

local CHECKSUM_START = 17
local CHECKSUM_FACTOR = 31

local function mix(h, value)
  return (h * CHECKSUM_FACTOR + value) & LCG_MASK
end

-- ---- Positions ------------------------------------------------------------------

local function new_lcg()
  local state = SEED
  local lcg = {}
  function lcg.quarter(frames, inclusive)
    state = (state * LCG_MULTIPLIER + LCG_INCREMENT) & LCG_MASK
    local choices = frames * QUARTERS_PER_FRAME + (inclusive and 1 or 0)
    return ((state >> LCG_DROP_BITS) % choices) / QUARTERS_PER_FRAME
  end
  return lcg
end

-- The at positions first, then the wrap pairs, from one generator started
-- at the seed.
local function make_positions(length)
  local lcg = new_lcg()
  local at, wrap_from, wrap_to = {}, {}, {}
  for i = 1, QUERIES_PER_PASS do
    at[i] = lcg.quarter(length, true)
  end
  for i = 1, QUERIES_PER_PASS do
    wrap_from[i] = length - lcg.quarter(WRAP_SPAN_FRAMES, true)
    wrap_to[i] = lcg.quarter(WRAP_SPAN_FRAMES, false)
  end
  return at, wrap_from, wrap_to
end

-- ---- Keyframes --------------------------------------------------------------------

local function make_keys(count)
  local keys = {}
  for i = 1, count do
    keys[i] = {frame = (i - 1) * KEY_SPACING, length = KEY_LENGTH, stretch = false,
               data = {channel = 0, value = i - 1}}
  end
  return keys
end

-- The last 0-based index whose frame <= x (< x when strict); 0 when there
-- is none.
local function last_before(keys, n, x, strict)
  local low, high, found = 1, n, 0
  while low <= high do
    local middle = (low + high) // 2
    local frame = keys[middle].frame
    if frame < x or (frame == x and not strict) then
      found = middle
      low = middle + 1
    else
      high = middle - 1
    end
  end
  return found > 0 and found - 1 or 0
end

-- Where keyframe i (1-based) stops holding a position: a stretched one
-- reaches to the next frame, the last stretched one without end.
local function hold_end(keys, n, i)
  local key = keys[i]
  if not key.stretch then return key.frame + key.length end
  if i < n then return keys[i + 1].frame end
  return math.huge
end

local function find_at(keys, n, x, length)
  if n == 0 then return -1 end
  local c = last_before(keys, n, x, false) + 1
  local stop = hold_end(keys, n, c)
  if keys[c].frame <= x and x < stop then return c - 1 end
  if c == n and x == length and stop == length then return c - 1 end
  return -1
end

-- The keyframes whose span meets the interval from x0 to x1, as first and
-- last 0-based index in the order of travel; nil when there is none.
local function find_in_interval(keys, n, ends_inclusive, x0, x1, direction, length)
  if n == 0 then return nil end
  local lo, hi = math.min(x0, x1), math.max(x0, x1)
  local low_inclusive, high_inclusive
  if direction > 0 then
    low_inclusive, high_inclusive = true, ends_inclusive and hi == length
  else
    low_inclusive, high_inclusive = ends_inclusive and lo == 0, true
  end
  local first_frame = keys[1].frame
  if hi < first_frame or (hi == first_frame and not high_inclusive) then return nil end
  local last_key = keys[n]
  if not last_key.stretch then
    local e = last_key.frame + last_key.length
    if lo > e or (lo == e and not low_inclusive) then return nil end
  end
  local first = last_before(keys, n, lo, false)
  local key = keys[first + 1]
  local e = key.frame + key.length
  if lo > e or (lo == e and not low_inclusive) then first = first + 1 end
  local last = last_before(keys, n, hi, not high_inclusive)
  if first > last then return nil end
  if x0 > x1 then return last, first end
  return first, last
end

-- found, start 0, end 0, start 1, end 1 (-1 for no range), for play once
-- and loop.
local function find_in_range(keys, n, loop_mode, length, from, to, direction, ends_inclusive, wrapped)
  local s0, e0, s1, e1 = -1, -1, -1, -1
  local a, b
  if loop_mode == LOOP_PLAY_ONCE or (loop_mode == LOOP_LOOP and not wrapped
      and ((direction > 0 and to >= from) or (direction <= 0 and to <= from))) then
    a, b = find_in_interval(keys, n, ends_inclusive, from, to, direction, length)
    if a then return true, a, b, -1, -1 end
    return false, -1, -1, -1, -1
  elseif loop_mode ~= LOOP_LOOP then
    return false, -1, -1, -1, -1
  end
  local turn, restart = length, 0
  if direction <= 0 then turn, restart = 0, length end
  if not (ends_inclusive and from == turn) then
    a, b = find_in_interval(keys, n, ends_inclusive, from, turn, direction, length)
    if a then s0, e0 = a, b end
  end
  a, b = find_in_interval(keys, n, ends_inclusive, restart, to, direction, length)
  if a then s1, e1 = a, b end
  return s0 >= 0 or s1 >= 0, s0, e0, s1, e1
end

local function mix_range(h, found, s0, e0, s1, e1)
  h = mix(h, found and 1 or 0)
  return mix(mix(mix(mix(h, s0), e0), s1), e1)
end

-- ---- Measuring ----------------------------------------------------------------------

-- Runs passes of query(i, h) -> h until MIN_SECONDS of CPU time have gone;
-- every pass must end with the first pass's checksum.
local function measure(query)
  local first, passes = nil, 0
  local start = os.clock()
  local elapsed
  repeat
    local h = CHECKSUM_START
    for i = 1, QUERIES_PER_PASS do
      h = query(i, h)
    end
    if not first then
      first = h
    elseif h ~= first then
      error("a pass gave another checksum")
    end
    passes = passes + 1
    elapsed = os.clock() - start
  until elapsed >= MIN_SECONDS
  return elapsed * 1e9 / (passes * QUERIES_PER_PASS), first
end

local function run_size(count)
  local keys = make_keys(count)
  local n = #keys
  local length = count * KEY_SPACING
  local at, wrap_from, wrap_to = make_positions(length)

  local at_ns, at_sum = measure(function(i, h)
    return mix(h, find_at(keys, n, at[i], length))
  end)
  local range_ns, range_sum = measure(function(i, h)
    local x = at[i]
    return mix_range(h, find_in_range(keys, n, LOOP_PLAY_ONCE, length, x, x + STEP_FRAMES, 1, true, false))
  end)
  local wrap_ns, wrap_sum = measure(function(i, h)
    return mix_range(h, find_in_range(keys, n, LOOP_LOOP, length, wrap_from[i], wrap_to[i], 1, true, true))
  end)
  print(string.format("| %d | %.1f | %.1f | %.1f | %08x | %08x | %08x |", count, at_ns, range_ns, wrap_ns,
                      at_sum, range_sum, wrap_sum))
  io.stdout:flush()
end

print(string.format("ns per query (os.clock), %d queries a pass, passes for at least %.1f s per figure\n",
                    QUERIES_PER_PASS, MIN_SECONDS))
print("| keys | at | range | wrap | checksum at | checksum range | checksum wrap |")
print("|---|---|---|---|---|---|---|")
for _, count in ipairs(KEY_COUNTS) do
  run_size(count)
end
print()
local start = os.clock()
local built = make_keys(BUILD_COUNT)
local build_ms = (os.clock() - start) * 1e3
assert(#built == BUILD_COUNT)
print(string.format("build %d keys in a table: %.1f ms", BUILD_COUNT, build_ms))
