// Opaque surface lit by one directional light, up to eight point or spot lights and ambient
// light (Lambert), in exponential-squared fog.
// Globals the renderer sets: _LightDirection0 (world-space direction the light travels, xyz),
// _LightColor0 (colour times intensity), _AmbientColor, _WorldSpaceCameraPos,
// _LocalLightPosition0..7 (xyz position, w range), _LocalLightColor0..7 (colour times
// intensity; black when unused), _LocalLightSpot0..7 (xyz direction it shines, w cosine of half
// the cone, -2 for a point light), _FogColor and _FogDensity (0: no fog).
// _WorldTiling above 0 maps _MainTex by world position instead of the mesh's uvs, one repeat
// per 1 / _WorldTiling units on the plane that faces the surface's normal (walls of any size
// keep bricks of one size). _Emission is added unlit (lamp bulbs, screens).
@shader "Lurk/SimpleLit"
@property _Color color 1 1 1 1
@property _MainTex texture white
@property _WorldTiling float 0
@property _Emission color 0 0 0 0

@common
VARYING vec2 v_uv;
VARYING vec3 v_normal;
VARYING vec3 v_world;

@pass 0
@vertex
void main() {
    v_uv = a_texcoord0;
    v_normal = mat3(_ObjectToWorld) * a_normal;
    v_world = (_ObjectToWorld * vec4(a_position, 1.0)).xyz;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform float _WorldTiling;
uniform vec4 _Emission;
uniform vec4 _LightDirection0;
uniform vec4 _LightColor0;
uniform vec4 _AmbientColor;
uniform vec4 _WorldSpaceCameraPos;
uniform vec4 _FogColor;
uniform float _FogDensity;
uniform vec4 _LocalLightPosition0; uniform vec4 _LocalLightColor0; uniform vec4 _LocalLightSpot0;
uniform vec4 _LocalLightPosition1; uniform vec4 _LocalLightColor1; uniform vec4 _LocalLightSpot1;
uniform vec4 _LocalLightPosition2; uniform vec4 _LocalLightColor2; uniform vec4 _LocalLightSpot2;
uniform vec4 _LocalLightPosition3; uniform vec4 _LocalLightColor3; uniform vec4 _LocalLightSpot3;
uniform vec4 _LocalLightPosition4; uniform vec4 _LocalLightColor4; uniform vec4 _LocalLightSpot4;
uniform vec4 _LocalLightPosition5; uniform vec4 _LocalLightColor5; uniform vec4 _LocalLightSpot5;
uniform vec4 _LocalLightPosition6; uniform vec4 _LocalLightColor6; uniform vec4 _LocalLightSpot6;
uniform vec4 _LocalLightPosition7; uniform vec4 _LocalLightColor7; uniform vec4 _LocalLightSpot7;

vec3 localLight(vec3 n, vec4 position, vec4 color, vec4 spot) {
    if (color.r + color.g + color.b <= 0.0) return vec3(0.0);
    vec3 toLight = position.xyz - v_world;
    float d = length(toLight);
    vec3 l = toLight / max(d, 1e-4);
    float reach = clamp(1.0 - (d * d) / (position.w * position.w), 0.0, 1.0);
    float cone = smoothstep(spot.w, spot.w + 0.08, dot(-l, spot.xyz));
    return color.rgb * max(dot(n, l), 0.0) * reach * reach * cone;
}

void main() {
    vec3 n = normalize(v_normal);
    vec3 l = _LightDirection0.xyz;
    float lambert = dot(l, l) > 0.0 ? max(dot(n, -normalize(l)), 0.0) : 0.0;
    vec2 uv = v_uv;
    if (_WorldTiling > 0.0) {
        vec3 a = abs(n);
        vec2 plane = a.x > a.y && a.x > a.z ? v_world.zy : (a.y > a.z ? v_world.xz : v_world.xy);
        uv = plane * _WorldTiling;
    }
    vec4 albedo = _Color * texture(_MainTex, uv);
    vec3 light = _AmbientColor.rgb + _LightColor0.rgb * lambert;
    light += localLight(n, _LocalLightPosition0, _LocalLightColor0, _LocalLightSpot0);
    light += localLight(n, _LocalLightPosition1, _LocalLightColor1, _LocalLightSpot1);
    light += localLight(n, _LocalLightPosition2, _LocalLightColor2, _LocalLightSpot2);
    light += localLight(n, _LocalLightPosition3, _LocalLightColor3, _LocalLightSpot3);
    light += localLight(n, _LocalLightPosition4, _LocalLightColor4, _LocalLightSpot4);
    light += localLight(n, _LocalLightPosition5, _LocalLightColor5, _LocalLightSpot5);
    light += localLight(n, _LocalLightPosition6, _LocalLightColor6, _LocalLightSpot6);
    light += localLight(n, _LocalLightPosition7, _LocalLightColor7, _LocalLightSpot7);
    vec3 color = albedo.rgb * light + _Emission.rgb;
    float fogDistance = length(v_world - _WorldSpaceCameraPos.xyz) * _FogDensity;
    float keep = exp(-fogDistance * fogDistance);
    fragColor = vec4(mix(_FogColor.rgb, color, keep), albedo.a);
}
