-- Reads the plug-in's parameters as Ardour's controls show them, in a headless session: three
-- tracks with one LV2 instance each. "create" makes the session, reads the controls after the
-- instances are added, sets track 2's Stage X from the host, reads again and saves; "reopen" loads
-- the saved session and reads them once more. Each step runs in its own process (Ardour 7's
-- session tool hangs closing a second session in one process).
--
-- Run through scripts/ardour-parameters.sh, which points LV2_PATH at the built bundle:
--   ardour7-lua scripts/ardour-parameters.lua SESSION_DIR create
--   ardour7-lua scripts/ardour-parameters.lua SESSION_DIR reopen
-- SESSION_DIR must not exist before "create". Every line of the report starts with "quenda".

local dir, step = arg[1], arg[2]
assert(dir and (step == "create" or step == "reopen"),
	"usage: ardour7-lua ardour-parameters.lua SESSION_DIR create|reopen")

local pluginUri = "https://quenda.audio/plugins/quenda"
local sessionName = "quenda-parameters"
local shown = {"x", "depth", "group", "micZ", "decay", "lfeGain", "maxRE", "autoaim"}

-- The plug-in's parameter controls of one insert, by parameter identifier.
local function parameterControls(insert)
	local automatable = insert:to_automatable()
	local controls = {}
	for parameter in automatable:all_automatable_params():iter() do
		local control = automatable:automation_control(parameter, false)
		if not control:isnil() then
			local id = string.match(control:name(), pluginUri:gsub("%p", "%%%0") .. ":(.+)$")
			if id then
				controls[id] = control
			end
		end
	end
	return controls
end

local function report(stage)
	-- Let the engine run the plug-ins for a while, so whatever they send has arrived.
	sleep(1)
	for track in Session:get_tracks():iter() do
		local insert = track:nth_plugin(0):to_insert()
		assert(not insert:isnil(), track:name() .. " has no plug-in")
		local controls = parameterControls(insert)
		local count, zeros, line = 0, 0, ""
		for _, control in pairs(controls) do
			count = count + 1
			if control:get_value() == 0 then
				zeros = zeros + 1
			end
		end
		for _, id in ipairs(shown) do
			local control = controls[id]
			if control then
				line = line .. string.format(" %s=%g (default %g)", id, control:get_value(), control:normal())
			end
		end
		print(string.format("quenda %-8s %s: %d parameter controls, %d read 0;%s", stage, track:name(), count,
			zeros, line))
	end
end

if step == "create" then
	assert(create_session(dir, sessionName, 48000), "could not create a session in " .. dir)
	local tracks = Session:new_audio_track(1, 2, nil, 3, "Track", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	assert(tracks:size() == 3, "could not add three tracks")
	for track in tracks:iter() do
		local plugin = ARDOUR.LuaAPI.new_plugin(Session, pluginUri, ARDOUR.PluginType.LV2, "")
		assert(not plugin:isnil(), "no LV2 plug-in " .. pluginUri .. " (is LV2_PATH set?)")
		track:add_processor_by_index(plugin, 0, nil, true)
	end
	report("added")

	local second = Session:route_by_name("Track 2")
	local x = parameterControls(second:nth_plugin(0):to_insert())["x"]
	x:set_value(0.5, PBD.GroupControlDisposition.NoGroup)
	report("x set")

	Session:save_state("", false, false, false, false, false)
else
	assert(load_session(dir, sessionName), "could not reopen the session in " .. dir)
	report("reopened")
end
close_session()
