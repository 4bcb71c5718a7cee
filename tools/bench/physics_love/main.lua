-- Peer side of physics_bench: the same pyramid in love.physics. 40 boxes of
-- 1 x 1 m wide at the bottom, one fewer on each row up (820 boxes), density 1,
-- friction 0.6, spaced as in physics_bench; a static ground box 100 x 1 m
-- whose top is y = 0; gravity (0, 10) with y pointing down; one metre per
-- unit (setMeter(1)). 1,000 updates of 1/60 s with 10 velocity and 10
-- position iterations, timed in the process's CPU time (os.clock) and in
-- wall time (love.timer.getTime) beside it. Run twice: with no
-- world callbacks, then with a postSolve callback counting the contacts it
-- sees (the peer of replaying contacts into events). Prints ms per step, the
-- best of the runs, and where the top box ends as a check that the scene
-- stood.
-- Then the nearest peer of physics_bench's water path (love.physics has no
-- particles): 2,000 and 10,000 circle bodies of radius 0.1 m (density 1, no
-- friction) on the same grid as the particles, 100 columns one diameter
-- apart, the block's bottom 1 m above the floor of the same static container
-- (inner floor y = 0, inner walls at x = -15 and 15 m, 30 m high, 1 m thick),
-- the same steps. Prints ms per step, the bodies inside the container, the
-- surface (the highest body of each 1 m bin across the container, lowest and
-- highest of those) and the bodies still awake.
-- Env: PHYSICS_STEPS (default 1000), PHYSICS_RUNS (default 3), PHYSICS_SCENE
-- (pyramid, circles or all; default all), PHYSICS_CIRCLES (the circle
-- counts, default "2000,10000").
local kWidth, kHalf, kSpacingX, kSpacingY = 40, 0.5, 1.125, 1.0
local kDt, kIterations = 1 / 60, 10

local function build(callbacks)
  local world = love.physics.newWorld(0, 10, true)
  local ground = love.physics.newBody(world, 0, 0.5, "static")
  love.physics.newFixture(ground, love.physics.newRectangleShape(100, 1), 0):setFriction(0.6)
  local shape = love.physics.newRectangleShape(2 * kHalf, 2 * kHalf)
  local top
  for row = 0, kWidth - 1 do
    local count = kWidth - row
    local x0 = -(count - 1) * kSpacingX / 2
    local y = -kHalf - row * kSpacingY
    for i = 0, count - 1 do
      local body = love.physics.newBody(world, x0 + i * kSpacingX, y, "dynamic")
      love.physics.newFixture(body, shape, 1):setFriction(0.6)
      top = body
    end
  end
  local counter = { solves = 0 }
  if callbacks then
    world:setCallbacks(nil, nil, nil, function() counter.solves = counter.solves + 1 end)
  end
  return world, top, counter
end

local function run(steps, callbacks)
  local world, top, counter = build(callbacks)
  local cpu0, wall0 = os.clock(), love.timer.getTime()
  for _ = 1, steps do world:update(kDt, kIterations, kIterations) end
  local cpu, wall = os.clock() - cpu0, love.timer.getTime() - wall0
  local x, y = top:getPosition()
  local awake = 0
  for _, body in ipairs(world:getBodies()) do
    if body:getType() == "dynamic" and body:isAwake() then awake = awake + 1 end
  end
  world:destroy()
  return cpu * 1000 / steps, wall * 1000 / steps, x, y, awake, counter.solves
end

local kRadius, kColumns, kPour = 0.1, 100, 1.0
local kHalfWidth, kHeight, kWall = 15.0, 30.0, 0.5
local kBin = 1.0

local function buildCircles(count)
  local world = love.physics.newWorld(0, 10, true)
  local container = love.physics.newBody(world, 0, 0, "static")
  local outer = kHalfWidth + 2 * kWall
  local parts = {
    { 0, kWall, 2 * outer, 2 * kWall },
    { -(kHalfWidth + kWall), -kHeight / 2, 2 * kWall, kHeight },
    { kHalfWidth + kWall, -kHeight / 2, 2 * kWall, kHeight },
  }
  for _, p in ipairs(parts) do
    love.physics.newFixture(container, love.physics.newRectangleShape(p[1], p[2], p[3], p[4]), 0):setFriction(0.6)
  end
  local shape = love.physics.newCircleShape(kRadius)
  local spacing = 2 * kRadius
  local left = -(kColumns - 1) * spacing / 2
  local bodies = {}
  for i = 0, count - 1 do
    local row, column = math.floor(i / kColumns), i % kColumns
    local body = love.physics.newBody(world, left + column * spacing, -kPour - kRadius - row * spacing, "dynamic")
    love.physics.newFixture(body, shape, 1):setFriction(0)
    bodies[#bodies + 1] = body
  end
  return world, bodies
end

local function measureCircles(bodies)
  local bins = math.ceil(2 * kHalfWidth / kBin)
  local highest = {}
  local inside, awake = 0, 0
  for _, body in ipairs(bodies) do
    local x, y = body:getPosition()
    if body:isAwake() then awake = awake + 1 end
    if math.abs(x) <= kHalfWidth + kRadius and y <= kRadius and y >= -kHeight - kRadius then
      inside = inside + 1
      local bin = math.max(0, math.min(bins - 1, math.floor((x + kHalfWidth) / kBin)))
      if highest[bin] == nil or y < highest[bin] then highest[bin] = y end
    end
  end
  local high, low
  for bin = 0, bins - 1 do
    local y = highest[bin]
    if y ~= nil then
      if high == nil or y < high then high = y end
      if low == nil or y > low then low = y end
    end
  end
  return inside, high or 0, low or 0, awake
end

local function runCircles(count, steps)
  local world, bodies = buildCircles(count)
  local cpu0, wall0 = os.clock(), love.timer.getTime()
  for _ = 1, steps do world:update(kDt, kIterations, kIterations) end
  local cpu, wall = os.clock() - cpu0, love.timer.getTime() - wall0
  local inside, high, low, awake = measureCircles(bodies)
  world:destroy()
  return cpu * 1000 / steps, wall * 1000 / steps, inside, high, low, awake
end

local function pyramidRuns(steps, runs)
  for _, callbacks in ipairs({ false, true }) do
    local best
    for r = 1, runs do
      local ms, wall, x, y, awake, solves = run(steps, callbacks)
      print(string.format("love %-9s run %d: %.4f ms per step, wall %.4f (top box at %.3f, %.3f m; %d awake;"
        .. " %d solve callbacks)", callbacks and "postSolve" or "plain", r, ms, wall, x, y, awake, solves))
      if best == nil or ms < best then best = ms end
    end
    print(string.format("love %s: best %.4f ms per step", callbacks and "postSolve" or "plain", best))
  end
end

local function circleRuns(steps, runs, counts)
  for count in counts:gmatch("%d+") do
    count = tonumber(count)
    local best
    for r = 1, runs do
      local ms, wall, inside, high, low, awake = runCircles(count, steps)
      print(string.format("love circles %d run %d: %.4f ms per step, wall %.4f (%d inside; surface %.3f to %.3f m;"
        .. " %d awake)", count, r, ms, wall, inside, high, low, awake))
      if best == nil or ms < best then best = ms end
    end
    print(string.format("love circles %d: best %.4f ms per step", count, best))
  end
end

function love.run()
  local steps = tonumber(os.getenv("PHYSICS_STEPS") or "") or 1000
  local runs = tonumber(os.getenv("PHYSICS_RUNS") or "") or 3
  local scene = os.getenv("PHYSICS_SCENE") or "all"
  love.physics.setMeter(1)
  if scene == "pyramid" or scene == "all" then pyramidRuns(steps, runs) end
  local counts = os.getenv("PHYSICS_CIRCLES") or "2000,10000"
  if scene == "circles" or scene == "all" then circleRuns(steps, runs, counts) end
  return function() return 0 end
end
