-- Creates a session with Tessaline on a MIDI track playing a short MIDI region, sets some parameters and saves.
-- Environment: TESSALINE_SESSION_DIR, TESSALINE_SESSION_NAME, TESSALINE_SET ("Name=value;..." normalised values).
-- Prints "param NAME VALUE" for each parameter as the plug-in reports it, once all are set, before saving.
local dir = assert(os.getenv("TESSALINE_SESSION_DIR"))
local name = assert(os.getenv("TESSALINE_SESSION_NAME"))
local settings = os.getenv("TESSALINE_SET") or ""
local rate = 48000
local seconds = 4

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
backend:set_device_name("Silence")
assert(AudioEngine:start(false) == 0, "the Dummy backend did not start")
assert(create_session(dir, name, rate), "cannot create the session")

local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local stereo = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
local tracks = Session:new_midi_track(midi, stereo, true, ARDOUR.PluginInfo(), nil, nil, 1, "Tessaline",
	ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track = nil
for t in tracks:iter() do track = t end
assert(track, "no MIDI track")

-- An empty MIDI region from bouncing the empty track, then its notes: a chord and a line from beat 1 on
-- (the export drops MIDI in its first samples).
local region = track:to_track():bounce_range(0, seconds * rate, ARDOUR.InterThreadInfo(), ARDOUR.LuaAPI.nil_proc(),
	false, "notes", false)
assert(region and not region:isnil(), "no MIDI region")
local model = region:to_midiregion():midi_source(0):model()
local diff = model:new_note_diff_command("notes")
for _, note in ipairs({{1, 60}, {1, 64}, {1, 67}, {2, 72}, {3, 67}, {4, 60}}) do
	diff:add(ARDOUR.LuaAPI.new_noteptr(1, Temporal.Beats(note[1], 0), Temporal.Beats(0, 1440), note[2], 100))
end
model:apply_command(Session, diff)
track:playlist():add_region(region, Temporal.timepos_t(0), 1, false)

-- Listing the plug-ins first makes Ardour read the scanner's cache, so that it knows Tessaline by name.
local found = false
for p in ARDOUR.LuaAPI.list_plugins():iter() do
	if p.type == ARDOUR.PluginType.LXVST and p.name == "Tessaline" then found = true end
end
assert(found, "Ardour does not list Tessaline")
local processor = ARDOUR.LuaAPI.new_plugin(Session, "Tessaline", ARDOUR.PluginType.LXVST, "")
assert(not processor:isnil(), "Ardour cannot instantiate Tessaline")
assert(track:add_processor_by_index(processor, 0, nil, true) == 0, "cannot add Tessaline to the track")

-- The session range: a range marker, turned into the session range in the saved file by the test (the Lua
-- interface has no call that sets the session range itself).
Session:locations():add_range(Temporal.timepos_t(0), Temporal.timepos_t(seconds * rate))

local plugin = processor:to_insert():plugin(0)
local function indexOf(wanted)
	for i = 0, plugin:parameter_count() - 1 do
		if plugin:parameter_label(i) == wanted then return i end
	end
	return -1
end
-- Set in order (a preset first: it sets everything else), reported once all are set.
local set = {}
for item in string.gmatch(settings, "[^;]+") do
	local key, value = string.match(item, "^(.-)=(.*)$")
	local index = indexOf(key)
	assert(index >= 0, "no parameter " .. key)
	ARDOUR.LuaAPI.set_processor_param(processor, index, tonumber(value))
	set[#set + 1] = {key, index}
end
for _, item in ipairs(set) do
	print(string.format("param %s %.9g", item[1], ARDOUR.LuaAPI.get_processor_param(processor, item[2])))
end

assert(Session:save_state("", false, false, false, false, false) == 0, "cannot save the session")
print("saved")
