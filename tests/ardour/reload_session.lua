-- Loads a saved session in a fresh process and prints what Tessaline reports for the named parameters.
-- Environment: TESSALINE_SESSION_DIR, TESSALINE_SESSION_NAME, TESSALINE_GET ("Name;Name;...").
local dir = assert(os.getenv("TESSALINE_SESSION_DIR"))
local name = assert(os.getenv("TESSALINE_SESSION_NAME"))
local names = os.getenv("TESSALINE_GET") or ""

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
backend:set_device_name("Silence")
assert(AudioEngine:start(false) == 0, "the Dummy backend did not start")
assert(load_session(dir, name), "cannot load the session")

local processor = nil
for route in Session:get_routes():iter() do
	local p = route:nth_plugin(0)
	if not p:isnil() and p:name() == "Tessaline" then processor = p end
end
assert(processor, "the reloaded session has no Tessaline")
local plugin = processor:to_insert():plugin(0)
for wanted in string.gmatch(names, "[^;]+") do
	for i = 0, plugin:parameter_count() - 1 do
		if plugin:parameter_label(i) == wanted then
			print(string.format("param %s %.9g", wanted, ARDOUR.LuaAPI.get_processor_param(processor, i)))
		end
	end
end
print("loaded")
