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
-- Env: PHYSICS_STEPS (default 1000), PHYSICS_RUNS (default 3).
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

function love.run()
  local steps = tonumber(os.getenv("PHYSICS_STEPS") or "") or 1000
  local runs = tonumber(os.getenv("PHYSICS_RUNS") or "") or 3
  love.physics.setMeter(1)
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
  return function() return 0 end
end
